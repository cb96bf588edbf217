// A registration whose token is not the file's name: the build refuses it.
#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class LayerProbeScheme : public SchemeClass<LayerProbeScheme, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "LayerProbeScheme: dtor\n";
};

BB_SCHEME(scheme_on_its_face, LayerProbeScheme, 0xFFFF0004u, "Layer probe");

// A scheme written on its face: the shared framework, the skip base and the
// platform access are all a scheme may include.
#include "LM_Phapi.h"
#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class LayerProbeScheme : public SchemeClass<LayerProbeScheme, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "LayerProbeScheme: dtor\n";
};

BB_SCHEME(scheme_on_its_face, LayerProbeScheme, 0xFFFF0001u, "Layer probe");

// The scheme of scheme_on_its_face.cpp reaching for the algorithm: the
// build refuses it.
#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"
#include "stdnand.h"

class LayerProbeScheme : public SchemeClass<LayerProbeScheme, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "LayerProbeScheme: dtor\n";
};

BB_SCHEME(scheme_includes_algorithm, LayerProbeScheme, 0xFFFF0002u, "Layer probe");

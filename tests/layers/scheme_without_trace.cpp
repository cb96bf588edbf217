// A scheme class that does not name its destructor trace: the build refuses
// it.
#include "SchemeClass.h"
#include "skip/BBMgr_Skip.h"

class LayerProbeScheme : public SchemeClass<LayerProbeScheme, BBMgr_Skip> {
public:
    using SchemeClass::SchemeClass;
};

BB_SCHEME(scheme_without_trace, LayerProbeScheme, 0xFFFF0003u, "Layer probe");

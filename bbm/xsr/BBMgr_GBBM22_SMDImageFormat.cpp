// "GBBM v2.2 for SMD Image Format": the GBBM v2.2 set as Gbbm22Set.h draws
// it, its pages built after every bad-block scan:
//   settings  "NumOfPartEntry" (at most 31), "Partition n ID", "Partition n
//             Attribute", "Partition n Start", "Partition n Length" for n = 1
//             .. the count, all required; the XSRPARTI page carries them as
//             they stand
//   records   "EPIAID", "EPIASize" required; "EPIAInf1", "EPIAInf2" optional
//   pages     the 28 page images in the host's work space
#include "xsr/Gbbm22Set.h"

class BBMgr_GBBM22_SMDImageFormat : public SchemeClass<BBMgr_GBBM22_SMDImageFormat, Gbbm22Set> {
public:
    using SchemeClass::SchemeClass;
    static constexpr const char* kDtorText = "BBMgr_GBBM22_SMDImageFormat: dtor\n";
};

BB_SCHEME(BBMgr_GBBM22_SMDImageFormat, BBMgr_GBBM22_SMDImageFormat, 0x5F, "GBBM v2.2 for SMD Image Format");

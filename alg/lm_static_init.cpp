#include "lm_static_init.h"

#include "BBSchemeRegistry.h"
#include "LM_Phapi.h"

void LmRunStaticInitialisers()
{
    // theLM_Phapi and its tracking list are fresh from the load; the
    // registrations of the bad-block schemes follow once the registry exists.
    BBSchemeRegistryInit();
}

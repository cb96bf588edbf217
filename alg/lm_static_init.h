// The module's static initialisers, in link order: the LM_Phapi globals
// first, then every bad-block scheme's registration.
#ifndef ALG_LM_STATIC_INIT_H
#define ALG_LM_STATIC_INIT_H

void LmRunStaticInitialisers();

#endif

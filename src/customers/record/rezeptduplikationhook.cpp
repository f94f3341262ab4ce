/*
 * Holds the one shared prescription-duplication hook, created on the first call.
 */
#include "customers/record/rezeptduplikationhook.h"

TRezeptDuplikationHook& RezeptDuplikation()
{
    static TRezeptDuplikationHook hook;
    return hook;
}

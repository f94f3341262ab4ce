#include "billing/billingmodules.h"

#include "billing/transfer/transfermodules.h"

void RegisterBillingModules()
{
    RegisterTransferModules();
}

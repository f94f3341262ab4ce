#include "billing/billingmodules.h"

void RegisterBillingModules()
{
}

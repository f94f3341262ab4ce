/*
 * Keeps one replaceable, program-wide factory and asks it for each transfer.
 */
#include "billing/xmltransfer.h"

namespace {
TXmlTransferFactory& factory()
{
    static TXmlTransferFactory f;
    return f;
}
} // namespace

void SetXmlTransferFactory(TXmlTransferFactory Factory)
{
    factory() = std::move(Factory);
}

std::unique_ptr<TXmlTransfer> CreateXmlTransfer(int Code)
{
    // Calling an empty std::function would throw, hence the test first.
    return factory() ? factory()(Code) : nullptr;
}

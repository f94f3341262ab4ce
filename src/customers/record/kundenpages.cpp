/*
 * Keeps the factories for prescription pages, the contract page and the new-prescription dialog,
 * so that the creating code needs no concrete classes. Registration has to come before creation:
 * without a factory the create functions return null. Prescription pages are stored by kind and
 * form version, while the other two have one slot each, where a later registration replaces the
 * earlier one.
 */
#include "customers/record/kundenpages.h"

#include <QMap>
#include <QPair>

namespace {

struct RezeptPageClass
{
    QString ClassName;
    TRezeptPageFactory Factory;
};

// Kinds 3 and 5 have one page class whatever the form version.
int formKey(int Kind, int FormVersion)
{
    // Kind 3 with versions 1 and 2 gives the key (3, 0) both times, so registering or removing one
    // version affects the other.
    return (Kind == 3 || Kind == 5) ? 0 : FormVersion;
}

// Built on first use, so registrations during static initialisation find it ready.
QMap<QPair<int, int>, RezeptPageClass>& rezeptPages()
{
    static QMap<QPair<int, int>, RezeptPageClass> pages;
    return pages;
}

TVertragPageFactory& vertragPage()
{
    static TVertragPageFactory factory;
    return factory;
}

TNeuesRezeptDialogFactory& neuesRezeptDialog()
{
    static TNeuesRezeptDialogFactory factory;
    return factory;
}

} // namespace

void RegisterRezeptPage(int Kind, int FormVersion, const QString& ClassName, TRezeptPageFactory Factory)
{
    rezeptPages().insert({Kind, formKey(Kind, FormVersion)}, RezeptPageClass{ClassName, std::move(Factory)});
}

void UnRegisterRezeptPage(int Kind, int FormVersion)
{
    rezeptPages().remove({Kind, formKey(Kind, FormVersion)});
}

QString RezeptPageClassName(int Kind, int FormVersion)
{
    const auto it = rezeptPages().constFind({Kind, formKey(Kind, FormVersion)});
    // An empty name means nothing is registered under the key.
    return it == rezeptPages().constEnd() ? QString() : it->ClassName;
}

TKundeRezeptPage* CreateRezeptPage(TKundenRecordHost& Record, int Kind, int FormVersion)
{
    const auto it = rezeptPages().constFind({Kind, formKey(Kind, FormVersion)});
    if (it == rezeptPages().constEnd() || !it->Factory)
        return nullptr;
    return it->Factory(Record, Kind);
}

void RegisterVertragPage(TVertragPageFactory Factory)
{
    vertragPage() = std::move(Factory);
}

void UnRegisterVertragPage()
{
    vertragPage() = nullptr;
}

TKundeVertragPage* CreateVertragPage(TKundenRecordHost& Record, int ContractType)
{
    return vertragPage() ? vertragPage()(Record, ContractType) : nullptr;
}

void RegisterNeuesRezeptDialog(TNeuesRezeptDialogFactory Factory)
{
    neuesRezeptDialog() = std::move(Factory);
}

std::unique_ptr<TNeuesRezeptDialog> CreateNeuesRezeptDialog(QWidget* Owner)
{
    return neuesRezeptDialog() ? neuesRezeptDialog()(Owner) : nullptr;
}

/*
 * Connects the customer record to a new-contract dialog and a contract-details view that are
 * installed from outside. Each is kept in its own function-local static, and the two can be
 * installed or removed separately. A missing dialog leads to a message and an empty id, whereas a
 * missing details factory leads to a placeholder widget.
 */
#include "customers/record/vertragsaktionen.h"

#include "core/data/functions_global.h"

#include <QLabel>

namespace {

TNeuerVertragHook& neuerVertrag()
{
    static TNeuerVertragHook installed;
    return installed;
}

TVertragDetailsFactory& details()
{
    static TVertragDetailsFactory installed;
    return installed;
}

// Stands in for the details while the contracts have not installed theirs.
class TNoDetails : public QLabel, public TVertragDetailsView
{
public:
    explicit TNoDetails(QWidget* parent)
        : QLabel(QStringLiteral("Die Leistungen des Vertrags können noch nicht angezeigt werden."), parent)
    {
        setObjectName(QStringLiteral("Label_VertragDetailsNichtVerfuegbar"));
        setWordWrap(true);
    }
    // The label is its own widget, so the placeholder can be laid out like a real view.
    QWidget* Widget() override { return this; }
    bool Load_Vertrag_Details(const QString&, int) override { return false; }
};

} // namespace

void SetNeuerVertragHook(TNeuerVertragHook Hook)
{
    neuerVertrag() = std::move(Hook);
}

bool IsNeuerVertragAvailable()
{
    return bool(neuerVertrag());
}

QString NeuenVertragErfassen(const QString& Kunden_ID, int Standort_ID, const QString& Person,
                             const QString& Anschrift)
{
    if (!neuerVertrag()) {
        ShowNochNichtVerfuegbar(QStringLiteral("Neuen Vertrag erfassen"));
        return QString();
    }
    return neuerVertrag()(Kunden_ID, Standort_ID, Person, Anschrift);
}

void SetVertragDetailsFactory(TVertragDetailsFactory Factory)
{
    details() = std::move(Factory);
}

bool IsVertragDetailsAvailable()
{
    return bool(details());
}

TVertragDetailsView* CreateVertragDetailsView(QWidget* Parent)
{
    // A factory that returns null is treated like a missing one, so callers get a view in either
    // case.
    if (details())
        if (TVertragDetailsView* view = details()(Parent))
            return view;
    return new TNoDetails(Parent);
}

/*
 * Asks for a freely chosen number of approved units and closes with OK only when the number passes
 * its checks. The event filter holds back typed characters that are no digits, while pasted text
 * bypasses it and is tested again on OK. The caller fills in the attended and billed counts before
 * showing the dialog, because the lower limits are compared with them. After acceptance the result
 * stands in VO_Menge.
 */
#include "prescriptions/form_dlg_vo_freie_anzahl.h"

#include "platform/dialogs.h"
#include "platform/textcut.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int MaxUebungseinheiten = 120;

} // namespace

TFORM_DLG_VO_FREIE_ANZAHL::TFORM_DLG_VO_FREIE_ANZAHL(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FORM_DLG_VO_FREIE_ANZAHL"));
    setWindowTitle(QStringLiteral("Anzahl der Übungseinheiten "));
    auto* layout = new QVBoxLayout(this);
    auto* info =
        new QLabel(QStringLiteral("Die frei definierbare Angabe von genehmigten Übungseinheiten dient zur "
                                  "Erfassung bei abweichender Anzahl gegenüber den Regelfällen z. B. bei "
                                  "Kassen- oder Vereinswechsel."),
                   this);
    info->setObjectName(QStringLiteral("Label_Info"));
    info->setWordWrap(true);
    info->setMinimumWidth(360);
    layout->addWidget(info);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Anzahl genehmigter Übungseinheiten: "), this));
    OstraSoftEdit_VM = new QLineEdit(QStringLiteral("0"), this);
    OstraSoftEdit_VM->setObjectName(QStringLiteral("OstraSoftEdit_VM"));
    // Three characters hold the limit of 120 but also let 121 to 999 be typed, so the upper limit
    // still has to be checked on OK.
    SetMaxCharacters(OstraSoftEdit_VM, 3);
    OstraSoftEdit_VM->installEventFilter(this);
    row->addWidget(OstraSoftEdit_VM);
    row->addStretch(1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn_OK = new QPushButton(QStringLiteral("OK"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_OK->setDefault(true);
    connect(BitBtn_OK, &QPushButton::clicked, this, [this] { BitBtn_OKClick(); });
    buttons->addWidget(BitBtn_OK);
    BitBtn_Abbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    BitBtn_Abbruch->setObjectName(QStringLiteral("BitBtn_Abbruch"));
    connect(BitBtn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(BitBtn_Abbruch);
    layout->addLayout(buttons);
    VO_Menge = 0;
}

bool TFORM_DLG_VO_FREIE_ANZAHL::eventFilter(QObject* watched, QEvent* event)
{
    // Only digits are typed; keys without text (moving, deleting, shortcuts) keep working.
    if (watched == OstraSoftEdit_VM && event->type() == QEvent::KeyPress) {
        // The key's text decides, not its code: "a" is printable and swallowed, "7" passes, and
        // Backspace passes because its text is not printable.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint();
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (printable && !shortcut &&
            !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFORM_DLG_VO_FREIE_ANZAHL::BitBtn_OKClick()
{
    // A pasted sign or other character makes the text no number of units, as an empty one.
    const QString text = OstraSoftEdit_VM->text().trimmed();
    bool digits = !text.isEmpty();
    // toInt alone would accept a sign, as in "+5" or "-3", so each character must be a digit as
    // well. Empty or unusable text leaves the dialog open without a message.
    for (QChar c : text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!digits || !ok)
        return;
    VO_Menge = value;
    QStringList lines;
    // All three limits are tested so that one message names each breach. With 20 units attended
    // and 10 billed, 15 fails only the attended check, 5 fails both lower ones and 130 fails the
    // maximum.
    if (VO_Menge > MaxUebungseinheiten)
        lines << QStringLiteral("Maximal 120 Übungseinheiten möglich!");
    if (VO_Menge < Anz_TN)
        lines << QStringLiteral("Weniger Übungseinheiten als schon durchgeführt");
    if (VO_Menge < Anz_AR)
        lines << QStringLiteral("Weniger Übungseinheiten als schon abgerechnet");
    if (!lines.isEmpty()) {
        // Prepending twice puts the title first and a blank line between it and the reasons.
        lines.prepend(QString());
        lines.prepend(QStringLiteral("Fehlerhafte Eingabe"));
        MessageDlg(lines.join(QStringLiteral("\n\r")), mtInformation, mbOK);
        return;
    }
    accept();
}

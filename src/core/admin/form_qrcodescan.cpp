/*
 * Asks the logged-in user for the password again and then shows a QR code built from the name,
 * user and password of the current database connection. The constructor takes the user name from
 * the login and locks that field, so the password is the one thing to type. A click on the
 * generate button runs the password check first; a code widget is created, filled and shown when
 * the check succeeds. The check also writes the password back to the user table, and a refused
 * write leaves the click through Abort before a code exists.
 */
#include "core/admin/form_qrcodescan.h"

#include "core/admin/benutzer_record.h"
#include "core/admin/ostraqrcode.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/sqlhelpers.h"
#include "core/startup/dbconnections.h"
#include "core/startup/logincheck.h"
#include "platform/adoquery.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_QRCodeScan::TForm_QRCodeScan(QWidget* parent, TConnection* connection)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("Form_QRCodeScan"));
    setWindowTitle(QStringLiteral("QR-Code für die Quorvel APP"));
    setSizeGripEnabled(false);

    Memo_Info = new QPlainTextEdit(this);
    Memo_Info->setObjectName(QStringLiteral("Memo_Info"));
    Memo_Info->setReadOnly(true);
    Memo_Info->setFocusPolicy(Qt::NoFocus);
    Memo_Info->setPlainText(QStringLiteral(
        "Tragen Sie nachfolgend Ihr Passwort zur Anmeldung an Quorvel ein.\n"
        "Anschließend klicken Sie auf QR-Code generieren.\n"
        "Nach erfolgreicher Prüfung der Zugriffsberechtigung wird der QR-Code angezeigt.\n"
        "\n"
        "Hinweis: Die QR-Code Generierung muss unter dem eigenen Anmeldeaccount erfolgen!\n"
        "\n"
        "Achtung: Alles PC's müssen unmittelbar auf die neueste Quorvel-Version aktualisierte werden!"));

    Panel_QR_Code = new QFrame(this);
    Panel_QR_Code->setObjectName(QStringLiteral("Panel_QR_Code"));
    Panel_QR_Code->setFrameShape(QFrame::StyledPanel);
    Panel_QR_Code->setFixedSize(155, 155);

    GroupBox_Anmeldedaten = new QGroupBox(QStringLiteral(" Quorvel Anmeldedaten "), this);
    GroupBox_Anmeldedaten->setObjectName(QStringLiteral("GroupBox_Anmeldedaten"));
    Edit_Benutzername = new QLineEdit(GroupBox_Anmeldedaten);
    Edit_Benutzername->setObjectName(QStringLiteral("Edit_Benutzername"));
    Edit_Benutzername->setReadOnly(true);
    // CheckUserPassword reads FUsername and not this field, so the check stays tied to the login
    // whatever the field shows.
    Edit_Benutzername->setEnabled(false);
    Edit_Passwort = new QLineEdit(GroupBox_Anmeldedaten);
    Edit_Passwort->setObjectName(QStringLiteral("Edit_Passwort"));
    Edit_Passwort->setEchoMode(QLineEdit::Password);
    Edit_Passwort->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    auto* form = new QFormLayout(GroupBox_Anmeldedaten);
    form->addRow(QStringLiteral("Benutzername"), Edit_Benutzername);
    form->addRow(QStringLiteral("Passwort"), Edit_Passwort);

    Button_Generieren = new QPushButton(QStringLiteral("QR-Code generieren"), this);
    Button_Generieren->setObjectName(QStringLiteral("Button_Generieren"));
    Button_Generieren->setDefault(true);
    connect(Button_Generieren, &QPushButton::clicked, this, [this] { Button_GenerierenClick(); });
    Button_Schliessen = new QPushButton(QStringLiteral("Schließen"), this);
    Button_Schliessen->setObjectName(QStringLiteral("Button_Schliessen"));
    // Push buttons in a QDialog become the default button when focused; with this off, Enter keeps
    // triggering Button_Generieren.
    Button_Schliessen->setAutoDefault(false);
    connect(Button_Schliessen, &QPushButton::clicked, this, [this] { done(mrOk); });

    auto* middle = new QHBoxLayout;
    middle->addWidget(Panel_QR_Code);
    middle->addWidget(GroupBox_Anmeldedaten, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_Generieren);
    buttons->addWidget(Button_Schliessen);
    auto* root = new QVBoxLayout(this);
    root->addWidget(Memo_Info);
    root->addLayout(middle);
    root->addLayout(buttons);
    setFixedSize(620, 390);

    if (TOstraBenutzerClass* user = LoggedInUser())
        FUsername = user->Benutzername();
    Edit_Benutzername->setText(FUsername);
    Edit_Passwort->setFocus();
}

TConnection& TForm_QRCodeScan::connection() const
{
    // A connection handed to the constructor wins over the data module's. It is resolved at each
    // use, so the dialog can be built without a database and throws once one is needed.
    if (m_connection)
        return *m_connection;
    if (!DM)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return DM->ADOConnection;
}

bool TForm_QRCodeScan::CheckUserPassword()
{
    // Blanks around the password do not count: the comparison and the stored MD5 both use the
    // trimmed text.
    const QString password = Edit_Passwort->text().trimmed();
    const QString user = FUsername.trimmed();
    const QString pwLiteral = sqlfString(password, true);
    const QString userLiteral = sqlfString(user, true);
    TADOQuery q(&connection());
    // The server computes the MD5 of the typed password in the same query, so the row already
    // holds the value to compare with.
    q.SQL.Add(QStringLiteral("SELECT Passwort,MD5(") + pwLiteral +
              QStringLiteral(") MD5PWD,gesperrt FROM systab_benutzer WHERE 1 AND Benutzername = ") +
              userLiteral);
    q.Open();
    // An unknown name and a name found more than once both count as a failed check.
    if (q.RecordCount() != 1)
        return false;
    if (q.FieldByName(QStringLiteral("gesperrt")).AsInteger() != 0)
        return false;
    const QString stored = q.FieldByName(QStringLiteral("Passwort")).AsString();
    if (stored != password && stored != HashPassword(password) &&
        stored != q.FieldByName(QStringLiteral("MD5PWD")).AsString())
        return false;
    // Runs after every successful comparison; if the MD5 was stored already, the same value is
    // written again.
    const QString sql = QStringLiteral("Update systab_benutzer SET Passwort = MD5(") + pwLiteral +
                        QStringLiteral(") WHERE Benutzername = ") + userLiteral;
    // Refused, the refusal is the answer; no code is made.
    if (!InteractiveSave(connection(), BenutzerGesperrtText(), [&] { connection().ExecSQL(sql); }))
        Abort();
    return true;
}

void TForm_QRCodeScan::Button_GenerierenClick()
{
    if (!CheckUserPassword()) {
        MessageDlg(QStringLiteral("Falsches Passwort oder Account gesperrt!"), mtError, mbOK);
        return;
    }
    // A further click replaces the code.
    delete m_code;
    m_code = new OstraQRCode(Panel_QR_Code);
    // The 125 pixel code leaves 15 pixels on every side of the 155 pixel panel: 15 + 125 + 15 =
    // 155.
    m_code->setGeometry(15, 15, 125, 125);
    m_code->Key1 = QRCodeKey1;
    m_code->Key2 = QRCodeKey2;
    m_code->Key3 = QRCodeKey3;
    // The code carries the database account of the connection, not the user name and password
    // checked above.
    const TDBConnection& db = DBConnection();
    m_code->UserName = db.DBUsername;
    m_code->PassWord = db.DBPasswd;
    m_code->DBName = db.DBName;
    // Keys and connection data have to be set by now, because the encryption works on them.
    m_code->Encrypt1();
    m_code->Update();
    // A child widget created after its parent became visible stays hidden until it is shown
    // explicitly.
    m_code->show();
}

TModalResult TForm_QRCodeScan::ShowModal()
{
    // Without a parent the active window is used, and with neither Qt picks the place. A window at
    // (100,100) of 1000 x 800 has its centre at (599,499); less the dialog's own centre (309,194)
    // this gives (290,305).
    if (QWidget* main = parentWidget() ? parentWidget() : QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    return exec();
}

int RunQRCodeScanDialog(QWidget* Parent)
{
    // No connection is passed, so the check and the password update run on the data module's
    // connection.
    TForm_QRCodeScan dialog(Parent);
    return dialog.ShowModal();
}

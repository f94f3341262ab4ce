// qvrechenzentrum: enters the account of a billing centre into this workstation's settings store,
// where the billing runs read it. The password is read from standard input, never from the
// command line, which every user of the machine can read; it is stored enciphered by the
// program's own writer, so the runs read it back exactly.
//
//   qvrechenzentrum <Zentrum> [--host H] [--port P] [--user U] [--hostkey K] [--telefon T]
//                   [--webseite W] [--email E] [--keep-password]
//   qvrechenzentrum SRZH [...] [--datenbank D] [--ssl-ca F] [--ssl-cert F] [--ssl-key F]
//   qvrechenzentrum <Zentrum> --show
//
// Values not given keep what the store holds. Messages are German, as the program's.
#include "billing/transfer/rechenzentrum.h"
#include "billing/transfer/sftptrans.h"
#include "core/data/crypto.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

struct Zentrum
{
    TAbrechnungszentrum Centre = arUnknow;
    int Code = 0; // the XML method code of an SFTP centre, 0 for SRZH
    QString Key;
};

// Every centre with an account of its own, named as the settings store names it.
QList<Zentrum> zentren()
{
    QList<Zentrum> out{{arSRZH, 0, RechenzentrumKey(arSRZH)}};
    for (const int code : {2, 3, 5, 6}) {
        const TAbrechnungszentrum centre = RechenzentrumOfXmlMethod(code);
        out << Zentrum{centre, code, RechenzentrumKey(centre, code)};
    }
    return out;
}

enum class Gilt
{
    Alle,
    Sftp,
    Srzh
};

struct Option
{
    const char* Name;
    QString TRechenzentrumSettings::*Field;
    Gilt Fuer;
    bool Datei;
};

const Option Optionen[] = {
    {"--host", &TRechenzentrumSettings::Host, Gilt::Alle, false},
    {"--port", &TRechenzentrumSettings::Port, Gilt::Alle, false},
    {"--user", &TRechenzentrumSettings::Benutzer, Gilt::Alle, false},
    {"--hostkey", &TRechenzentrumSettings::HostKey, Gilt::Sftp, false},
    {"--telefon", &TRechenzentrumSettings::Telefon, Gilt::Alle, false},
    {"--webseite", &TRechenzentrumSettings::Webseite, Gilt::Alle, false},
    {"--email", &TRechenzentrumSettings::EMail, Gilt::Alle, false},
    {"--datenbank", &TRechenzentrumSettings::Datenbank, Gilt::Srzh, false},
    {"--ssl-ca", &TRechenzentrumSettings::SslCa, Gilt::Srzh, true},
    {"--ssl-cert", &TRechenzentrumSettings::SslCert, Gilt::Srzh, true},
    {"--ssl-key", &TRechenzentrumSettings::SslKey, Gilt::Srzh, true},
};

void say(const QString& text)
{
    std::cerr << text.toStdString() << std::endl;
}

int refuse(const QString& text)
{
    say(QStringLiteral("qvrechenzentrum: ") + text);
    return 1;
}

QString zentrenListe()
{
    QStringList names;
    for (const Zentrum& z : zentren())
        names << z.Key;
    return names.join(QStringLiteral(", "));
}

int usage()
{
    say(QStringLiteral(
            "Aufruf: qvrechenzentrum <Zentrum> [--host H] [--port P] [--user U] [--hostkey K]\n"
            "                        [--telefon T] [--webseite W] [--email E] [--keep-password]\n"
            "        qvrechenzentrum SRZH [...] [--datenbank D] [--ssl-ca F] [--ssl-cert F] [--ssl-key F]\n"
            "        qvrechenzentrum <Zentrum> --show\n"
            "Zentren: %1\n"
            "Das Passwort wird von der Standardeingabe gelesen (eine Zeile).")
            .arg(zentrenListe()));
    return 2;
}

// Messages of the program's writers go to the terminal; questions are answered No.
class ConsoleDialogs : public DialogService
{
public:
    TModalResult Message(const TMessageRequest& request) override
    {
        say(QStringLiteral("qvrechenzentrum: ") + request.Text);
        if (request.Buttons & mbOK)
            return mrOk;
        return (request.Buttons & mbNo) ? mrNo : mrCancel;
    }
    bool Input(TInputRequest&) override { return false; }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }
};

// One line of standard input; typed without echo when it is a terminal.
bool readPassword(const QString& Zentrum, QString& Password)
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << QStringLiteral("Passwort für %1: ").arg(Zentrum).toStdString() << std::flush;
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << std::endl;
    }
    if (!read)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    Password = QString::fromStdString(line);
    return true;
}

int show(const Zentrum& z)
{
    const TRechenzentrumSettings s = LoadRechenzentrumSettings(z.Centre, z.Code);
    const auto line = [](const char* name, const QString& value) {
        std::cout << name << ": " << value.toStdString() << '\n';
    };
    line("Abrechnungszentrum", z.Key);
    line("Einstellungen", RegistryFileName());
    line("Host", s.Host);
    line("Port", s.Port);
    line("Benutzer", s.Benutzer);
    line("Passwort", s.Passwort.isEmpty() ? QStringLiteral("(keines)") : QStringLiteral("(gespeichert)"));
    if (z.Centre == arSRZH) {
        line("Datenbank", s.Datenbank);
        line("SslCa", s.SslCa);
        line("SslCert", s.SslCert);
        line("SslKey", s.SslKey);
    } else {
        line("HostKey", s.HostKey);
    }
    line("Telefon", s.Telefon);
    line("Webseite", s.Webseite);
    line("EMail", s.EMail);
    std::cout.flush();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    SettleProcess();
    QCoreApplication app(argc, argv);
    ConsoleDialogs console;
    SetDialogService(&console);

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-')))
        return usage();
    const QString name = args.takeFirst();
    const QList<Zentrum> known = zentren();
    const Zentrum* zentrum = nullptr;
    for (const Zentrum& z : known)
        if (z.Key.compare(name, Qt::CaseInsensitive) == 0)
            zentrum = &z;
    if (!zentrum)
        return refuse(QStringLiteral("Unbekanntes Abrechnungszentrum „%1“. Bekannt sind: %2.")
                          .arg(name, zentrenListe()));
    const bool srzh = zentrum->Centre == arSRZH;

    if (args == QStringList{QStringLiteral("--show")})
        return show(*zentrum);

    TRechenzentrumSettings s = LoadRechenzentrumSettings(zentrum->Centre, zentrum->Code);
    bool keepPassword = false;
    while (!args.isEmpty()) {
        QString arg = args.takeFirst();
        if (arg == QLatin1String("--keep-password")) {
            keepPassword = true;
            continue;
        }
        if (arg.startsWith(QStringLiteral("--pass")) || arg == QLatin1String("-p"))
            return refuse(QStringLiteral("Das Passwort wird nicht auf der Befehlszeile angenommen: "
                                         "es wird von der Standardeingabe gelesen."));
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        const Option* option = nullptr;
        for (const Option& o : Optionen)
            if (arg == QLatin1String(o.Name))
                option = &o;
        if (!option) {
            refuse(QStringLiteral("Unbekannte Angabe „%1“.").arg(arg));
            return usage();
        }
        if ((option->Fuer == Gilt::Srzh && !srzh) || (option->Fuer == Gilt::Sftp && srzh))
            return refuse(QStringLiteral("„%1“ gilt nicht für %2.").arg(arg, zentrum->Key));
        if (!hasValue) {
            if (args.isEmpty())
                return refuse(QStringLiteral("Zu „%1“ fehlt der Wert.").arg(arg));
            value = args.takeFirst();
        }
        value = value.trimmed();
        if (option->Datei && !value.isEmpty()) {
            // Stored with its full path: the program does not start in this folder.
            const QFileInfo file(value);
            if (!file.isFile() || !file.isReadable())
                return refuse(
                    QStringLiteral("Die Datei „%1“ gibt es nicht oder sie ist nicht lesbar.").arg(value));
            value = file.absoluteFilePath();
        }
        s.*(option->Field) = value;
    }

    bool number = false;
    const int port = s.Port.toInt(&number);
    if (!number || port < 1 || port > 65535)
        return refuse(QStringLiteral("Ungültiger Port „%1“: erlaubt sind 1 bis 65535.").arg(s.Port));
    if (!srzh && !s.HostKey.isEmpty() && !HostKeyWellFormed(s.HostKey))
        return refuse(
            QStringLiteral("Ungültiger HostKey „%1“: erwartet werden der Schlüsseltyp, wahlweise die "
                           "Schlüssellänge, und der Fingerabdruck als „SHA256:…“ oder als 16 "
                           "Hexadezimalpaare mit Doppelpunkten, z. B. „ssh-ed25519 255 SHA256:…“.")
                .arg(s.HostKey));

    if (!keepPassword) {
        QString password;
        if (!readPassword(zentrum->Key, password) || password.isEmpty())
            return refuse(QStringLiteral("Kein Passwort eingegeben; es wurde nichts gespeichert."));
        // The cipher keeps one byte a character: a character it cannot keep would come back
        // as another one, and the centre would refuse the account.
        if (DecryptString(EncryptString(password, QString(), true), QString()) != password)
            return refuse(
                QStringLiteral("Das Passwort enthält Zeichen, die nicht gespeichert werden können; es "
                               "wurde nichts gespeichert."));
        s.Passwort = password;
    } else if (s.Passwort.isEmpty()) {
        return refuse(QStringLiteral("Es ist noch kein Passwort gespeichert; „--keep-password“ ist nicht "
                                     "möglich."));
    }

    if (!SaveRechenzentrumSettings(zentrum->Centre, s, zentrum->Code))
        return 1;
    say(QStringLiteral("Die Zugangsdaten für %1 wurden gespeichert in %2.")
            .arg(zentrum->Key, RegistryFileName()));
    return 0;
}

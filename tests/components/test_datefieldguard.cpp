// Every date and time field of the screens is the program's own (TOstraDevDateTimeEdit, or the
// data-aware picker derived from it): a bare QDateEdit, QTimeEdit or QDateTimeEdit outside the
// component library would take typed dates the platform's way again.
#include "support/printers.h"
#include "support/sourcedir.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The text with comments and string and character literals blanked out, lines kept.
QString CodeOnly(const QString& text)
{
    QString code = text;
    const qsizetype n = code.size();
    const auto blank = [&code](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (code[i] != QLatin1Char('\n'))
                code[i] = QLatin1Char(' ');
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"') &&
                   (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_')))) {
            // R"delimiter( ... )delimiter"
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            if (open < 0)
                break;
            const QString close = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            qsizetype end = text.indexOf(close, open);
            end = end < 0 ? n : end + close.size();
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype end = i + 1;
            while (end < n && text[end] != c && text[end] != QLatin1Char('\n'))
                end += text[end] == QLatin1Char('\\') ? 2 : 1;
            end = std::min(end + 1, n);
            blank(i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return code;
}

// Where a text creates a bare date editor: "line: code" for each place it is made with new or a
// factory, derived from, or held as a value.
QStringList BareDateEditors(const QString& text)
{
    static const QString editor = QStringLiteral("(?:QDateEdit|QTimeEdit|QDateTimeEdit)");
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(\bnew\s+%1\b)").arg(editor)),
        QRegularExpression(QStringLiteral(R"(\bmake_(?:unique|shared)\s*<\s*%1\s*>)").arg(editor)),
        // A class or struct head that names one of them among its bases.
        QRegularExpression(
            QStringLiteral(R"(\b(?:class|struct)\s+\w+(?:\s+final)?\s*:[^{;]*\b%1\b)").arg(editor)),
        // A member or a local of the type itself, not a pointer or a reference.
        QRegularExpression(QStringLiteral(R"((?<![\w:])%1\s+(?![*&])[A-Za-z_]\w*\s*[;({=\[])").arg(editor)),
    };
    const QString code = CodeOnly(text);
    QStringList found;
    for (const QRegularExpression& pattern : patterns) {
        for (auto it = pattern.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int line = int(code.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
            found << QString::number(line) + QStringLiteral(": ") + m.captured().simplified();
        }
    }
    return found;
}

} // namespace

// The scan finds the editor however it is made, and only where it is made.
TEST(DateFieldGuard, ScanFindsBareDateEditors)
{
    const struct
    {
        const char* code;
        bool found;
    } cases[] = {
        {"auto* e = new QDateEdit(this);", true},
        {"DT_TO = new  QTimeEdit\n(group);", true},
        {"auto e = std::make_unique<QDateTimeEdit>(parent);", true},
        {"class TMyEdit : public QDateEdit\n{", true},
        {"struct TPicker final : public QObject, public QTimeEdit {", true},
        {"    QDateEdit DateEdit_Zahlung;", true},
        {"QDateTimeEdit edit(parent);", true},
        {"QDateEdit* DateTimePicker_Von = nullptr;", false},
        {"const QTimeEdit *edit", false},
        {"for (QDateEdit* e : {DT_FROM, DT_TO}) {", false},
        {"const QList<QTimeEdit*> pickers{a, b};", false},
        {"connect(e, &QDateEdit::dateChanged, this, [] {});", false},
        {"class QDateEdit;", false},
        {"static_cast<QDateTimeEdit&>(w)", false},
        {"auto* e = new TOstraDevDateTimeEdit(parent); // was new QDateEdit(parent)", false},
        {"/* new QTimeEdit(this) */ x();", false},
        {"QStringLiteral(\"new QDateEdit(\") + R\"(new QTimeEdit)\"", false},
        {"class TOstraDevDateTimeEdit : public QWidget {", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!BareDateEditors(QString::fromLatin1(c.code)).isEmpty(), c.found) << c.code;
    EXPECT_EQ(BareDateEditors(QStringLiteral("// header\n\nx = new QTimeEdit(p);\n")),
              QStringList{QStringLiteral("3: new QTimeEdit")});
}

// No screen creates a bare date editor; the component library (src/components) may, where it
// builds the program's own.
TEST(DateFieldGuard, ScreensCreateNoBareDateEditor)
{
    const QString src = SourceDir() + QStringLiteral("/src/");
    QStringList found;
    int files = 0;
    for (QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString relative = path.mid(src.size());
        if (relative.startsWith(QLatin1String("components/")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        for (const QString& place : BareDateEditors(QString::fromUtf8(file.readAll())))
            found << QStringLiteral("src/") + relative + QLatin1Char(':') + place;
    }
    ASSERT_GT(files, 100) << "the sources under " << src.toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

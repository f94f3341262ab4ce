/*
 * Exports the records of a grid as CSV or HTML, replaces the sort clause of an SQL text, and
 * offers export and sorting in a menu at the top-left cell. ExportToFile settles name and format,
 * lets one of the two writers build the whole text and then saves it. Both writers go through
 * walkDataSet, which steps over the records with the controls disabled. ReplaceOrderBy relies on
 * scanClauses to find the outer clauses, so those in subqueries and quoted texts stay as they are.
 * The menu's actions lead back to ExportToFile and to the columns' SetSortState.
 */
#include "components/grid/gridexport.h"

#include "components/grid/ostradevdbgrid.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/privatefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace {

// Underscore and dollar sign belong to a word, so "order_no" or "limit$" is not taken for a
// keyword.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Top-level keyword positions of a statement: brackets, quoted texts and comments skipped.
struct ClausePositions
{
    qsizetype lastOrder = -1;
    qsizetype lastLimit = -1;
};

// Keeps the last match at bracket depth 0. In "select * from (select a from t order by a) x order
// by b" the inner clause is at depth 1, so the outer one is reported. A position of -1 means there
// is none.
ClausePositions scanClauses(const QString& sql)
{
    ClausePositions out;
    const qsizetype n = sql.size();
    int depth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A backslash hides the next character, except within backticks, and a doubled quote
            // stands for a quote inside the text. The loop stops on the closing quote, which the
            // outer ++i then passes; an unclosed quote runs to the end.
            for (++i; i < n; ++i) {
                if (sql[i] == QLatin1Char('\\') && c != QLatin1Char('`')) {
                    ++i;
                } else if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c)
                        ++i;
                    else
                        break;
                }
            }
            continue;
        }
        if (c == QLatin1Char('#') || (c == QLatin1Char('-') && next == QLatin1Char('-'))) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // Stops on the closing slash, which the outer ++i passes; an unclosed comment swallows
            // the rest of the statement.
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
            continue;
        }
        if (c == QLatin1Char(')')) {
            --depth;
            continue;
        }
        // A letter behind a word character lies inside a word that began with another sign, such
        // as "limit" in "_limit", and must not start a new one.
        if (!c.isLetter() || (i > 0 && isWordChar(sql[i - 1])))
            continue;
        qsizetype j = i;
        while (j < n && isWordChar(sql[j]))
            ++j;
        const QString word = sql.mid(i, j - i).toLower();
        // Asking for white space in front keeps a qualified column such as "t.limit" from counting
        // as a clause.
        if (depth == 0 && i > 0 && sql[i - 1].isSpace()) {
            if (word == QLatin1String("order")) {
                // "order" counts when a whole word "by" follows after any amount of white space;
                // "order bytes" is passed over because "by" runs on into a longer word.
                qsizetype k = j;
                while (k < n && sql[k].isSpace())
                    ++k;
                if (k > j && sql.mid(k, 2).compare(QLatin1String("by"), Qt::CaseInsensitive) == 0 &&
                    (k + 2 >= n || !isWordChar(sql[k + 2])))
                    out.lastOrder = i;
            } else if (word == QLatin1String("limit")) {
                out.lastLimit = i;
            }
        }
        // Steps to the last character of the word, so the loop resumes right behind it.
        i = j - 1;
    }
    return out;
}

QString alignAttribute(Qt::Alignment a)
{
    // Vertical flags play no part, and whatever is neither right nor horizontally centred comes
    // out as left.
    if (a & Qt::AlignRight)
        return QStringLiteral(" align=\"right\"");
    if (a & Qt::AlignHCenter)
        return QStringLiteral(" align=\"center\"");
    return QStringLiteral(" align=\"left\"");
}

const QString kCRLF = QStringLiteral("\r\n");

// A single ampersand marks the shortcut letter in a menu text, so a title like "Soll & Haben"
// needs it doubled to show it.
QString menuCaption(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// Every value is quoted, so semicolons and line breaks can stand inside it. Quotes in the text are
// doubled: 5" becomes "5""" in the file.
QString CSVQuote(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The result is plain ASCII, because everything above 126 becomes a numeric entity. The later
// conversion to Windows-1252 therefore loses no character: "ä" gives "&#228;".
QString EncodeHTMLText(const QString& text)
{
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t code = text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // Both halves make one code point and thus one entity: U+1F600 gives "&#128512;"
            // instead of two invalid ones.
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(code)) {
            // Half a pair stands for no character, so the Unicode replacement character takes its
            // place.
            code = 0xFFFD;
        }
        // This drops tabs and line breaks as well, without a blank in their place.
        if (code < 32)
            continue;
        if (code == '"' || code == '&' || code == '<' || code == '>' || code > 126)
            out += QStringLiteral("&#") + QString::number(quint32(code)) + QLatin1Char(';');
        else
            out += QChar(char16_t(code));
    }
    // Also covers a text that held nothing but dropped control characters, so the table cell is
    // not left empty.
    return out.isEmpty() ? QStringLiteral("&nbsp;") : out;
}

QString ReplaceOrderBy(const QString& sql, const QString& sortText)
{
    const ClausePositions pos = scanClauses(sql);
    // An empty sort text gives an empty clause, which removes an existing order by instead of
    // replacing it.
    const QString clause = sortText.isEmpty() ? QString() : QStringLiteral(" order by ") + sortText;
    if (pos.lastOrder >= 0) {
        const QString prefix = sql.left(pos.lastOrder);
        // With no limit behind it, the old clause is taken to reach the end of the statement.
        if (pos.lastLimit < pos.lastOrder)
            return prefix + clause;
        // The limit survives the exchange: "order by a limit 5" with the sort text "b" becomes
        // "order by b limit 5".
        const QString tail = sql.mid(pos.lastLimit);
        return clause.isEmpty() ? prefix + tail : prefix + clause + QLatin1Char(' ') + tail;
    }
    if (clause.isEmpty())
        return sql;
    if (pos.lastLimit >= 0) {
        // Without an order by, the new clause must go before the limit. The white space there is
        // trimmed because the clause brings its own leading blank.
        QString prefix = sql.left(pos.lastLimit);
        while (!prefix.isEmpty() && prefix.back().isSpace())
            prefix.chop(1);
        return prefix + clause + QLatin1Char(' ') + sql.mid(pos.lastLimit);
    }
    return sql + clause;
}

// ---------------------------------------------------------------------------------------------
// The grid's sort text, export and top-left menu

QString TOstraDevDbGrid::SortedSQL(const QString& SQL) const
{
    // Any failure, including one in SortText(), gives an empty string, so a caller must be ready
    // for that instead of an exception.
    try {
        return ReplaceOrderBy(SQL, SortText());
    } catch (...) {
        return QString();
    }
}

// Index columns are filled with the current record number, so the result depends on where
// walkDataSet stands. A column without a field gives an empty text.
QString TOstraDevDbGrid::GetExportCellText(const TOstraDevColumn& column) const
{
    if (column.DrawStyle() == cdsIndex || column.DrawStyle() == cdsIndexFixed) {
        TDataSet* ds = DataSet();
        return ds ? QString::number(ds->RecNo()) : QString();
    }
    const TField* f = column.Field();
    return f ? f->DisplayText() : QString();
}

void TOstraDevDbGrid::walkDataSet(const std::function<void()>& perRecord)
{
    // With no active data set the callback does not run, and an export then holds the titles
    // alone.
    if (!m_link->Active())
        return;
    TDataSet* ds = DataSet();
    const int recNo = ds->RecNo();
    ds->DisableControls();
    m_exporting = true;
    // Goes back to the record that was current before the walk. An empty or meanwhile closed data
    // set has no such position.
    auto finish = [&] {
        if (recNo > 0 && ds->Active())
            ds->SetRecNo(recNo);
    };
    // Undoes DisableControls and the exporting flag. It must run on both ways out, or the controls
    // would stay disabled.
    auto release = [&] {
        ds->EnableControls();
        m_exporting = false;
    };
    try {
        ds->First();
        while (!ds->Eof()) {
            perRecord();
            ds->Next();
        }
        // Runs while the controls are still disabled, and inside the try, so an exception from it
        // also reaches release().
        finish();
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TOstraDevDbGrid::WriteToCSVString(QString& CSVString)
{
    CSVString.clear();
    try {
        // The text grows in a local string and is handed over when complete; after an exception
        // the caller's string is empty, not half filled.
        QString text;
        QStringList titles;
        for (int i = 0; i < m_columns.Count(); ++i)
            titles << CSVQuote(m_columns[i]->TitleCaption());
        text += titles.join(QLatin1Char(';')) + kCRLF;
        walkDataSet([&] {
            QStringList values;
            for (int i = 0; i < m_columns.Count(); ++i)
                values << CSVQuote(GetExportCellText(*m_columns[i]));
            text += values.join(QLatin1Char(';')) + kCRLF;
        });
        CSVString = text;
    } catch (...) {
        CSVString.clear();
        throw;
    }
}

void TOstraDevDbGrid::WriteToHTMLString(QString& HTMLString)
{
    HTMLString.clear();
    try {
        // Follows the same pattern as the CSV writer, but also carries the alignment of titles and
        // cells into the table.
        QString text = QStringLiteral("<table border=\"1\">") + kCRLF + QStringLiteral(" <tr>") + kCRLF;
        for (int i = 0; i < m_columns.Count(); ++i)
            text += QStringLiteral("  <th") + alignAttribute(m_columns[i]->TitleAlignment()) +
                    QLatin1Char('>') + EncodeHTMLText(m_columns[i]->TitleCaption()) +
                    QStringLiteral("</th>") + kCRLF;
        text += QStringLiteral(" </tr>") + kCRLF;
        walkDataSet([&] {
            text += QStringLiteral(" <tr>") + kCRLF;
            for (int i = 0; i < m_columns.Count(); ++i)
                text += QStringLiteral("  <td") + alignAttribute(m_columns[i]->Alignment()) +
                        QLatin1Char('>') + EncodeHTMLText(GetExportCellText(*m_columns[i])) +
                        QStringLiteral("</td>") + kCRLF;
            text += QStringLiteral(" </tr>") + kCRLF;
        });
        text += QStringLiteral("</table>") + kCRLF;
        HTMLString = text;
    } catch (...) {
        HTMLString.clear();
        throw;
    }
}

void TOstraDevDbGrid::ExportToFile(TOstraDevDbGridExportFormats DefaultFormat, const QString& FileName)
{
    const TOstraDevDbGridExportFormats allowed = m_exportOptions.ExportFileFormats;
    QString name = FileName;
    // The dialog appears when a title is set for it or no name was given, provided some format is
    // allowed. A given name without a dialog title is used directly.
    if ((!m_exportOptions.ExportDialogTitle.isEmpty() || name.isEmpty()) && allowed) {
        TSaveDialog dialog;
        dialog.Title = m_exportOptions.ExportDialogTitle;
        dialog.FileName = name;
        dialog.OverwritePrompt = true;
        dialog.PathMustExist = true;
        // Records which format each filter line stands for, since a format that is not allowed has
        // no line. FilterIndex counts from 1: with HTML alone allowed, its index is 1, not 2.
        QList<TOstraDevDbGridExportFormat> order;
        if (allowed & efCSV) {
            dialog.Filter += QStringLiteral("CSV-Datei (*.csv)|*.csv|");
            order << efCSV;
        }
        if (allowed & efHTML) {
            dialog.Filter += QStringLiteral("HTML-Tabelle (*.html)|*.html|");
            order << efHTML;
        }
        if (DefaultFormat == TOstraDevDbGridExportFormats(efCSV) && order.contains(efCSV))
            dialog.FilterIndex = int(order.indexOf(efCSV)) + 1;
        else if (DefaultFormat == TOstraDevDbGridExportFormats(efHTML) && order.contains(efHTML))
            dialog.FilterIndex = int(order.indexOf(efHTML)) + 1;
        if (!dialog.Execute())
            return;
        name = dialog.FileName;
        // A name typed without an extension gets that of the chosen filter, because the format is
        // decided by the extension below.
        if (QFileInfo(name).suffix().isEmpty()) {
            const int chosen = dialog.FilterIndex - 1;
            if (chosen >= 0 && chosen < order.size())
                name += order[chosen] == efCSV ? QStringLiteral(".csv") : QStringLiteral(".html");
        }
    }

    const QString suffix = QFileInfo(name).suffix();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    bool csv = false;
    // The name decides the format, whatever DefaultFormat says, and upper or lower case does not
    // matter. An extension that is unknown or not allowed raises an exception.
    if (extension.toLower() == QLatin1String(".csv") && (allowed & efCSV))
        csv = true;
    else if (extension.toLower() == QLatin1String(".html") && (allowed & efHTML))
        csv = false;
    else
        throw Exception(QStringLiteral("Unbekanntes Export-Format '") + extension + QLatin1Char('\''));

    // Grid contents name customers and what they used: the file is the user's alone.
    try {
        QString text;
        if (csv)
            WriteToCSVString(text);
        else
            WriteToHTMLString(text);
        if (!SavePrivateFile(name, ToWin1252(text)))
            throw Exception(QStringLiteral("Datei '") + name +
                            QStringLiteral("' kann nicht erstellt werden"));
    } catch (...) {
        QFile::remove(name);
        throw;
    }
}

std::unique_ptr<QMenu> TOstraDevDbGrid::BuildTopLeftMenu()
{
    // The grid is the parent, but the caller owns the menu; deleting it first also takes it off
    // the grid's list of children.
    auto menu = std::make_unique<QMenu>(this);
    const TOstraDevDbGridExportFormats allowed = m_exportOptions.ExportFileFormats;
    const bool active = m_link->Active();
    // An empty label leaves its entry out; a label whose function is not available now gives a
    // disabled entry. Sorting below follows the same rule.
    if (!TopLeftMenuLabelExporting.isEmpty()) {
        if (allowed && active) {
            QMenu* sub = menu->addMenu(menuCaption(TopLeftMenuLabelExporting));
            if (allowed & efCSV)
                sub->addAction(QStringLiteral("CSV-Datei (*.csv)"), this,
                               [this] { ExportToFile(efCSV, QString()); });
            if (allowed & efHTML)
                sub->addAction(QStringLiteral("HTML-Tabelle (*.html)"), this,
                               [this] { ExportToFile(efHTML, QString()); });
        } else {
            menu->addAction(menuCaption(TopLeftMenuLabelExporting))->setEnabled(false);
        }
    }
    if (!TopLeftMenuLabelSorting.isEmpty()) {
        if (SortByTitleClick && active) {
            QMenu* sub = menu->addMenu(menuCaption(TopLeftMenuLabelSorting));
            for (int i = 0; i < m_columns.Count(); ++i) {
                TOstraDevColumn* column = m_columns[i];
                const QString caption = menuCaption(column->TitleCaption());
                if (column->SortState() == ssNoSorting) {
                    // Columns that cannot be sorted stay listed, but disabled.
                    sub->addAction(caption)->setEnabled(false);
                    continue;
                }
                QMenu* entry = sub->addMenu(caption);
                const std::pair<const char*, TOstraDevSorting> states[] = {
                    {"Unsortiert", ssUnsorted}, {"Aufsteigend", ssAscending}, {"Absteigend", ssDescending}};
                for (const auto& [label, state] : states) {
                    QAction* a = entry->addAction(QString::fromUtf8(label));
                    a->setCheckable(true);
                    a->setChecked(column->SortState() == state);
                    const TOstraDevSorting target = state;
                    // The action keeps a pointer to the column, so the menu must not outlive the
                    // grid's columns.
                    connect(a, &QAction::triggered, this, [column, target] { column->SetSortState(target); });
                }
            }
        } else {
            menu->addAction(menuCaption(TopLeftMenuLabelSorting))->setEnabled(false);
        }
    }
    menu->addSeparator();
    const std::pair<const QString*, TGridEvent*> users[] = {
        {&TopLeftMenuLabelUser1, &OnTopLeftMenuUser1Click},
        {&TopLeftMenuLabelUser2, &OnTopLeftMenuUser2Click},
        {&TopLeftMenuLabelUser3, &OnTopLeftMenuUser3Click}};
    for (const auto& [label, handler] : users) {
        if (label->isEmpty())
            continue;
        QAction* a = menu->addAction(menuCaption(*label));
        a->setEnabled(bool(*handler));
        // Points to the grid's own event member, not into the local array, so it stays valid after
        // this method returns. The handler is looked up again on the click, as it may have been
        // cleared since.
        TGridEvent* event = handler;
        connect(a, &QAction::triggered, this, [this, event] {
            if (*event)
                (*event)(this);
        });
    }
    return menu;
}

void TOstraDevDbGrid::ShowTopLeftMenu()
{
    if (!m_topLeftMenuEnabled)
        return;
    // The top-left title is shown as pressed for as long as the menu is open; -1 at the end
    // releases it.
    setPressedTitle(0);
    {
        // The block ends the menu's life before the title is released. exec() waits until the menu
        // closes, and pending events are handled while the menu still exists.
        std::unique_ptr<QMenu> menu = BuildTopLeftMenu();
        const QRect cell = CellRect(0, 0);
        menu->exec(viewport()->mapToGlobal(cell.bottomLeft()));
        QCoreApplication::processEvents();
    }
    setPressedTitle(-1);
}

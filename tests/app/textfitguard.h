#pragma once

// The widgets of a shown screen that show less than their text: a line edit its value, a date or
// time field the widest value of its format, a spin box its widest number, an edit bound to a
// number field the widest value of the field's type, a combo box its entry, a label, button, check
// box or group its caption (a word-wrapped label its lines, by their height, and so a memo without a
// scroll bar), a list its columns and cells. The walks of screenwalk.h look at every screen, page and dialog
// they open, and at every widget as it is shown.

#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "components/ostradevdbctrls.h"
#include "platform/dataset.h"
#include "platform/dbedit.h"
#include "platform/screenfit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QWidget>

#include <cmath>
#include <optional>

// The text as drawn: "&&" is an ampersand, a single "&" marks the accelerator.
inline QString ShownText(const QString& text, bool mnemonics = true)
{
    if (!mnemonics)
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

inline int LinesWidth(const QFontMetrics& fm, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// The contents of a line edit less its text margins.
inline QRect LineEditTextArea(const QLineEdit* edit)
{
    QStyleOptionFrame o;
    o.initFrom(edit);
    o.rect = edit->rect();
    o.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, edit) : 0;
    o.midLineWidth = 0;
    o.state |= QStyle::State_Sunken;
    return edit->style()
        ->subElementRect(QStyle::SE_LineEditContents, &o, edit)
        .marginsRemoved(edit->textMargins());
}

// The room a line edit gives its text: its text area less the edit's own margin of two pixels on
// each side.
inline int LineEditTextRoom(const QLineEdit* edit)
{
    return LineEditTextArea(edit).width() - 2 * 2;
}

// The widest text a date or time format gives: the last day of 2099 at 23:59:59 and, for names of
// months and days, every month and weekday.
inline QString WidestDateText(const QLocale& locale, const QString& format, const QFontMetrics& fm)
{
    QString widest;
    const auto consider = [&](const QDateTime& dt) {
        const QString text = locale.toString(dt, format);
        if (fm.horizontalAdvance(text) > fm.horizontalAdvance(widest))
            widest = text;
    };
    consider(QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)));
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day)
            consider(QDateTime(QDate(2099, month, day), QTime(23, 59, 59)));
    return widest;
}

// The widest number an integer or decimal field takes.
inline QString WidestNumberText(const TField& field)
{
    switch (field.DataType()) {
    case ftSmallint:
        return QStringLiteral("-32768");
    case ftWord:
        return QStringLiteral("65535");
    case ftInteger:
    case ftAutoInc:
        return QStringLiteral("-2147483648");
    case ftLargeint:
        return QStringLiteral("-9223372036854775808");
    default:
        return IsFloatFieldType(field.DataType()) ? QStringLiteral("-99999999,99") : QString();
    }
}

// What a widget has to show whole and the room it has for it.
struct TTextRoom
{
    QString Text;
    int Need = 0;
    int Room = 0;
    // Need and Room are heights (a word-wrapped label's lines), not widths.
    bool Height = false;
};

namespace textfit {

// What the edit draws, measured as the fields that grow with their value measure it.
inline std::optional<TTextRoom> lineEdit(const QLineEdit* edit)
{
    if (edit->displayText().isEmpty())
        return std::nullopt;
    return TTextRoom{edit->displayText(), LineEditTextWidth(edit), LineEditTextRoom(edit)};
}

inline std::optional<TTextRoom> button(const QAbstractButton* b)
{
    if (b->text().isEmpty())
        return std::nullopt;
    const QString text = ShownText(b->text());
    const QFontMetrics fm(b->font());
    int need = LinesWidth(fm, text);
    if (!b->icon().isNull())
        need += b->iconSize().width() + 4;
    QStyleOptionButton o;
    o.initFrom(b);
    o.text = b->text();
    o.icon = b->icon();
    o.iconSize = b->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b))
        contents = QStyle::SE_RadioButtonContents;
    int room = b->style()->subElementRect(contents, &o, b).width();
    if (auto* tool = qobject_cast<const QToolButton*>(b)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return std::nullopt;
        room = tool->width() - 6;
    } else if (qobject_cast<const QPushButton*>(b)) {
        // The label inside the bevel keeps a margin on both sides.
        room -= 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &o, b) / 3;
    }
    return TTextRoom{text, need, room};
}

// A word-wrapped label needs the height of its lines at its width, and room for its longest word,
// which it cannot break.
inline std::optional<TTextRoom> wrappedLabel(const QLabel* l)
{
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    QString text = l->text();
    if (rich) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    } else {
        text = ShownText(text, l->buddy() != nullptr);
    }
    const int room = l->contentsRect().width() - 2 * l->margin();
    QString longest;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (l->fontMetrics().horizontalAdvance(word) > l->fontMetrics().horizontalAdvance(longest))
            longest = word;
    if (!rich && l->fontMetrics().horizontalAdvance(longest) > room)
        return TTextRoom{longest, l->fontMetrics().horizontalAdvance(longest), room};
    return TTextRoom{text, l->heightForWidth(l->width()), l->height(), true};
}

inline std::optional<TTextRoom> label(const QLabel* l)
{
    if (l->text().isEmpty() || !l->pixmap().isNull())
        return std::nullopt;
    if (l->wordWrap())
        return wrappedLabel(l);
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    int need = 0;
    QString text = l->text();
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        text = doc.toPlainText();
        need = int(std::ceil(doc.idealWidth()));
    } else {
        text = ShownText(text, l->buddy() != nullptr);
        need = LinesWidth(l->fontMetrics(), text);
    }
    int indent = l->indent();
    if (indent < 0)
        indent = l->frameWidth() > 0 ? l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return TTextRoom{text, need, l->contentsRect().width() - 2 * l->margin() - indent};
}

inline std::optional<TTextRoom> groupBox(const QGroupBox* g)
{
    if (g->title().isEmpty())
        return std::nullopt;
    QStyleOptionGroupBox o;
    o.initFrom(g);
    o.text = g->title();
    o.lineWidth = 1;
    o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        o.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
    return TTextRoom{ShownText(g->title()), label.right() + 1, g->width()};
}

// A combo box draws its entry (with its icon) inside the edit field less a pixel on each side; an
// editable one in its line edit.
inline std::optional<TTextRoom> comboBox(const QComboBox* combo)
{
    if (combo->isEditable() && combo->lineEdit())
        return lineEdit(combo->lineEdit());
    const QString text = combo->currentText();
    if (text.isEmpty())
        return std::nullopt;
    QStyleOptionComboBox o;
    o.initFrom(combo);
    o.editable = false;
    o.frame = combo->hasFrame();
    o.currentText = text;
    o.subControls = QStyle::SC_All;
    int room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, combo).width() -
        2;
    if (!combo->itemIcon(combo->currentIndex()).isNull())
        room -= combo->iconSize().width() + 4;
    return TTextRoom{text, combo->fontMetrics().horizontalAdvance(text), room};
}

// A date or time field has room for the widest value of its format, whether it shows one or not.
inline std::optional<TTextRoom> dateField(const QDateTimeEdit* dt)
{
    const QLineEdit* edit = dt->findChild<QLineEdit*>();
    if (!edit)
        return std::nullopt;
    const auto* picker = dynamic_cast<const TOstraDevDbDateTimePicker*>(dt);
    const QString format = picker && !picker->Format().isEmpty() ? picker->Format() : dt->displayFormat();
    const QString widest = WidestDateText(dt->locale(), format, dt->fontMetrics());
    return TTextRoom{widest, edit->fontMetrics().horizontalAdvance(widest), LineEditTextRoom(edit)};
}

inline std::optional<TTextRoom> spinBox(const QAbstractSpinBox* box)
{
    const QLineEdit* edit = box->findChild<QLineEdit*>();
    if (!edit)
        return std::nullopt;
    QString widest;
    if (auto* spin = qobject_cast<const QSpinBox*>(box)) {
        for (int v : {spin->minimum(), spin->maximum()}) {
            const QString text = spin->prefix() + spin->locale().toString(v) + spin->suffix();
            if (text.size() > widest.size())
                widest = text;
        }
    } else if (auto* spin = qobject_cast<const QDoubleSpinBox*>(box)) {
        for (double v : {spin->minimum(), spin->maximum()}) {
            const QString text =
                spin->prefix() + spin->locale().toString(v, 'f', spin->decimals()) + spin->suffix();
            if (text.size() > widest.size())
                widest = text;
        }
    }
    if (widest.isEmpty())
        return std::nullopt;
    return TTextRoom{widest, edit->fontMetrics().horizontalAdvance(widest), LineEditTextRoom(edit)};
}

// A memo without a vertical scroll bar needs the height of its wrapped lines; one that scrolls
// shows the rest of its text on a scroll.
inline std::optional<TTextRoom> memo(const QPlainTextEdit* m)
{
    if (m->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff || m->document()->isEmpty())
        return std::nullopt;
    const QTextDocument* doc = m->document();
    qreal lines = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        lines += doc->documentLayout()->blockBoundingRect(block).height();
    const int need = int(std::ceil(lines + 2 * doc->documentMargin()));
    return TTextRoom{m->toPlainText(), need, m->viewport()->height(), true};
}

} // namespace textfit

// The text a widget has to show whole and its room for it; nothing for a widget without such a
// text, and for the line edit of a spin box or combo box, which that control answers for.
inline std::optional<TTextRoom> TextAndRoom(const QWidget* w)
{
    if (auto* dt = qobject_cast<const QDateTimeEdit*>(w))
        return textfit::dateField(dt);
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return textfit::spinBox(spin);
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return textfit::comboBox(combo);
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
        const QWidget* parent = edit->parentWidget();
        if (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent))
            return std::nullopt;
        // An edit of a number field has room for the widest value of the field's type.
        if (auto* dbEdit = qobject_cast<const TDBEdit*>(edit); dbEdit && dbEdit->Field()) {
            const QString widest = WidestNumberText(*dbEdit->Field());
            if (!widest.isEmpty()) {
                const std::optional<TTextRoom> value = textfit::lineEdit(edit);
                const TTextRoom number{widest, edit->fontMetrics().horizontalAdvance(widest),
                                       LineEditTextRoom(edit)};
                return value && value->Need > number.Need ? value : number;
            }
        }
        return textfit::lineEdit(edit);
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return textfit::button(b);
    if (auto* l = qobject_cast<const QLabel*>(w))
        return textfit::label(l);
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return textfit::groupBox(g);
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return textfit::memo(m);
    return std::nullopt;
}

inline QString TextFitName(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(ohne Namen)") : w->objectName();
    return QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(w->metaObject()->className()));
}

// The widget's own fault, as "<name> (<class>) zeigt „<text>“ nicht ganz: braucht n px, hat m px";
// empty when it shows its text whole.
inline QString TextCutIn(const QWidget* w)
{
    const std::optional<TTextRoom> fit = TextAndRoom(w);
    if (!fit || fit->Need <= fit->Room)
        return QString();
    return QStringLiteral("%1 zeigt „%2“ nicht ganz: braucht %3 px%5, hat %4 px")
        .arg(TextFitName(w), fit->Text)
        .arg(fit->Need)
        .arg(fit->Room)
        .arg(fit->Height ? QStringLiteral(" Höhe") : QString());
}

// The text a hover over a point of a list's viewport shows, as a tool tip or the list's own hint
// (a help event and a mouse move, as the pointer resting there sends them); the tip is hidden again.
inline QString HoverText(QWidget* viewport, const QPoint& pos)
{
    QToolTip::hideText();
    const QPoint global = viewport->mapToGlobal(pos);
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(global), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QHelpEvent help(QEvent::ToolTip, pos, global);
    QCoreApplication::sendEvent(viewport, &help);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

namespace listfit {

// A cell that cannot show its whole value ends it in an ellipsis and shows it whole on a hover.
inline QString cutCell(QWidget* list, QWidget* viewport, const QString& value, const QRect& cell, bool elides)
{
    if (!elides)
        return QStringLiteral("%1 schneidet „%2“ ab, ohne „…“").arg(TextFitName(list), value);
    if (!HoverText(viewport, cell.center()).contains(value))
        return QStringLiteral("%1 kürzt „%2“, zeigt den ganzen Wert aber nicht beim Darüberfahren")
            .arg(TextFitName(list), value);
    return QString();
}

// The cells of the rows below parent that the view shows, a tree's unfolded rows included.
inline void itemViewRows(QAbstractItemView* view, const QModelIndex& parent, int& budget, QStringList& found)
{
    const QAbstractItemModel* model = view->model();
    const bool elides = view->textElideMode() != Qt::ElideNone;
    auto* tree = qobject_cast<QTreeView*>(view);
    for (int row = 0; row < model->rowCount(parent) && budget > 0; ++row, --budget) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QString value = index.data(Qt::DisplayRole).toString();
            const QRect cell = view->visualRect(index);
            if (value.isEmpty() || cell.isEmpty() || !view->viewport()->rect().intersects(cell))
                continue;
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            option.rect = cell;
            option.features = QStyleOptionViewItem::HasDisplay;
            const int need = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
            if (need <= cell.width())
                continue;
            if (const QString cut = cutCell(view, view->viewport(), value, cell, elides); !cut.isEmpty())
                found << cut;
        }
        const QModelIndex first = model->index(row, 0, parent);
        if (tree && tree->isExpanded(first))
            itemViewRows(view, first, budget, found);
    }
}

inline QStringList itemViewCells(QAbstractItemView* view)
{
    QStringList found;
    int budget = 200;
    itemViewRows(view, view->rootIndex(), budget, found);
    return found;
}

inline QStringList gridCells(TOstraDevDbGrid* grid)
{
    QStringList found;
    const int last = std::min(grid->Model()->rowCount(), grid->TopRow() + grid->VisibleDataRows());
    for (int i = 0; i < grid->Columns().Count(); ++i) {
        const TOstraDevColumn* c = grid->Columns()[i];
        if (!c->Visible())
            continue;
        for (int row = grid->TopRow(); row < last; ++row) {
            const TGridCellPaint paint = grid->CellPaint(row, i);
            if (paint.CellKind != TGridCellPaint::Text || paint.CellText.isEmpty())
                continue;
            // The line the grid paints of the value, in the room of its cell.
            const int need =
                ShownTextWidth(paint.FixedLook ? grid->TitleFont() : grid->font(), ShownLine(paint.CellText));
            if (need <= TOstraDevDbGrid::CellTextRoom(c->Width()))
                continue;
            const QRect cell =
                grid->CellRect(grid->GridColOfColumn(i), grid->FixedRows() + row - grid->TopRow());
            if (const QString cut = cutCell(grid, grid->viewport(), paint.CellText, cell, c->TextEllipsis());
                !cut.isEmpty())
                found << cut;
        }
    }
    return found;
}

} // namespace listfit

// A list the user reads: a grid, a table with column titles, a tree (the side bar's trees show
// no titles) or a list of items; not the list a combo box, completer or calendar pops up, which
// sizes itself to its entries.
inline QAbstractScrollArea* ReadList(QWidget* w)
{
    if (auto* grid = dynamic_cast<TOstraDevDbGrid*>(w))
        return grid;
    auto* view = qobject_cast<QAbstractItemView*>(w);
    if (!view || !view->model() || (view->window()->windowFlags() & Qt::Popup) == Qt::Popup)
        return nullptr;
    for (const QWidget* p = view->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || p->inherits("QCalendarWidget"))
            return nullptr;
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader()->isHidden() ? nullptr : table;
    if (qobject_cast<QTreeView*>(view) || qobject_cast<QListView*>(view))
        return view;
    return nullptr;
}

// A list of columns or items fits its frame, whatever rows it holds: a column too narrow for a
// value ends it in an ellipsis and shows it whole on a hover, and its columns never reach out of
// it behind a horizontal scroll bar, in the front desk's lists as in the back office's.
inline QStringList ListFaults(QWidget* w)
{
    QAbstractScrollArea* list = ReadList(w);
    if (!list)
        return {};
    QStringList found;
    if (auto* grid = dynamic_cast<TOstraDevDbGrid*>(list)) {
        if (grid->Model())
            found << listfit::gridCells(grid);
    } else {
        found << listfit::itemViewCells(static_cast<QAbstractItemView*>(list));
    }
    if (list->horizontalScrollBar()->maximum() > 0)
        found.prepend(QStringLiteral("%1 reicht %2 px über ihren Rahmen hinaus (waagrechte Bildlaufleiste)")
                          .arg(TextFitName(list))
                          .arg(list->horizontalScrollBar()->maximum()));
    return found;
}

// Everything a shown widget cuts of its text or values: its text, or a list's columns and cells.
inline QStringList ShownFaults(QWidget* w)
{
    QStringList found = ListFaults(w);
    if (const QString cut = TextCutIn(w); !cut.isEmpty())
        found.prepend(cut);
    return found;
}

// One line for each widget below top (top included) that is shown and shows less than its text,
// naming the screen (where) and the widget.
inline QStringList TextsCutOff(QWidget* top, const QString& where)
{
    QStringList found;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->isVisible() || (w != top && !w->isVisibleTo(top)))
            continue;
        for (const QString& cut : ShownFaults(w))
            found << QStringLiteral("%1: %2").arg(where, cut);
    }
    return found;
}

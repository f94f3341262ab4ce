/*
 * Shows a popup of condition rows and applies them to a dataset it does not own. The constructor
 * builds the widgets with a single blank row; each showing runs FormShow, which fills row 0 from
 * the dataset's field names and lets createRows copy that list into the other rows. FilterText
 * reads the rows back through their object names and leaves the joining to BuildFilterText, and
 * the filter button hands the result to the dataset. The dataset has to be set and open when the
 * popup is shown, or the field lists stay empty.
 */
#include "core/frames/form_filteroptions_default_list.h"

#include "core/frames/filtertext.h"
#include "platform/application.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Total number of rows, row 0 included.
constexpr int MaxRows = 10;
}

TFORM_FILTEROPTIONS_DEFAULT_LIST::TFORM_FILTEROPTIONS_DEFAULT_LIST(QWidget* AOwner)
    : QDialog(AOwner, Qt::Tool)
{
    setObjectName(QStringLiteral("FORM_FILTEROPTIONS_DEFAULT_LIST"));
    setWindowTitle(QStringLiteral("[] Filtern"));
    auto* layout = new QVBoxLayout(this);
    // The window follows the layout's size hint, so it shrinks and grows as arrangeLayout hides
    // and shows its parts.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ToolBar_Filter = new QToolBar(this);
    ToolBar_Filter->setObjectName(QStringLiteral("ToolBar_Filter"));
    const auto button = [this](const char* name, const QString& hint, bool checkable) {
        auto* b = new QToolButton(ToolBar_Filter);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setText(hint);
        b->setCheckable(checkable);
        ToolBar_Filter->addWidget(b);
        return b;
    };
    ToolButton_FilterOnOff = button("ToolButton_FilterOnOff", QStringLiteral("Filter Ein/Aus"), true);
    button("ToolButton_FilterNew", QStringLiteral("Neuer Filter"), false);
    button("ToolButton_SaveFilter", QStringLiteral("Filter als Vorlage speichern"), false);
    ToolButton_FilterListOnOff =
        button("ToolButton_FilterListOnOff", QStringLiteral("Liste gespeicherter Filter"), true);
    ToolButton_FieldsOnOff =
        button("ToolButton_FieldsOnOff", QStringLiteral("Feldliste und Filterbedingungen"), true);
    ToolButton_FieldsOnOff->setChecked(true);
    button("ToolButton_OpenFilter", QStringLiteral("Filter laden"), false);
    ToolBar_Filter->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The full wording moves to the tooltip and the button keeps one letter, such as "F" for
    // "Filter Ein/Aus".
    for (QToolButton* b : ToolBar_Filter->findChildren<QToolButton*>())
        b->setText(b->toolTip().left(1));
    layout->addWidget(ToolBar_Filter);
    connect(ToolButton_FilterOnOff, &QToolButton::clicked, this, [this] {
        // Exceptions must not leave a Qt slot, so an error while the filter is applied is shown
        // here.
        try {
            ToolButton_FilterOnOffClick();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    });
    // Both buttons are checkable and have already toggled when clicked arrives, so arrangeLayout
    // reads the new state.
    connect(ToolButton_FieldsOnOff, &QToolButton::clicked, this, [this] { arrangeLayout(); });
    connect(ToolButton_FilterListOnOff, &QToolButton::clicked, this, [this] { arrangeLayout(); });

    Panel_FilterRows = new QFrame(this);
    Panel_FilterRows->setObjectName(QStringLiteral("Panel_FilterRows"));
    auto* rows = new QVBoxLayout(Panel_FilterRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* heading = new QHBoxLayout;
    for (const char* text : {"Feldname:", "Operator:", "Wert:"}) {
        auto* label = new QLabel(QString::fromUtf8(text), Panel_FilterRows);
        label->setMinimumWidth(140);
        heading->addWidget(label);
    }
    rows->addLayout(heading);
    layout->addWidget(Panel_FilterRows);
    // Makes row 0 only. It has to exist before FormShow, which uses its field box without a null
    // check.
    createRows(0);

    ListView_ListFilter = new QTreeWidget(this);
    ListView_ListFilter->setObjectName(QStringLiteral("ListView_ListFilter"));
    ListView_ListFilter->setHeaderLabels({QStringLiteral("Filtername"), QStringLiteral("Beschreibung")});
    ListView_ListFilter->setColumnWidth(0, 200);
    ListView_ListFilter->hide();
    layout->addWidget(ListView_ListFilter);

    Panel_Buttons = new QFrame(this);
    Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
    auto* buttons = new QHBoxLayout(Panel_Buttons);
    buttons->addStretch();
    Button_OK = new QPushButton(QStringLiteral("OK"), Panel_Buttons);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_Cancel = new QPushButton(QStringLiteral("&Abbrechen"), Panel_Buttons);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { hide(); });
    layout->addWidget(Panel_Buttons);
}

// Keeps only the pointer: the dataset must stay alive as long as it is set here. Field lists
// already filled are not touched.
void TFORM_FILTEROPTIONS_DEFAULT_LIST::SetDataSet(TDataSet* Value)
{
    FFilterDataSet = Value;
}

void TFORM_FILTEROPTIONS_DEFAULT_LIST::SetTitle(const QString& Value)
{
    if (Value == FTitle)
        return;
    // The title "Kunden" gives the caption "[Kunden] Filtern".
    FTitle = Value;
    setWindowTitle(QLatin1Char('[') + FTitle + QStringLiteral("] Filtern"));
}

// Index 0 is the blank entry that FilterText takes as "nothing chosen", so it must stay first. The
// chosen text goes into the filter as it stands, except "zwischen", which BuildFilterText compares
// literally; both spellings must change together.
QStringList TFORM_FILTEROPTIONS_DEFAULT_LIST::OperatorItems()
{
    return {QString(),
            QStringLiteral("="),
            QStringLiteral(">"),
            QStringLiteral("<"),
            QStringLiteral(">="),
            QStringLiteral("<="),
            QStringLiteral("<>"),
            QStringLiteral("like"),
            QStringLiteral("zwischen")};
}

// Rows are found by object name, with Row counted from 0; null when that row has not been made.
// The names must match those given in createRows.
QComboBox* TFORM_FILTEROPTIONS_DEFAULT_LIST::FieldBox(int Row) const
{
    return findChild<QComboBox*>(QStringLiteral("ComboBox_Fieldname_") + QString::number(Row));
}

QComboBox* TFORM_FILTEROPTIONS_DEFAULT_LIST::OperatorBox(int Row) const
{
    return findChild<QComboBox*>(QStringLiteral("ComboBox_Operator_") + QString::number(Row));
}

QLineEdit* TFORM_FILTEROPTIONS_DEFAULT_LIST::ValueEdit(int Row) const
{
    return findChild<QLineEdit*>(QStringLiteral("Edit_FilterValue_") + QString::number(Row));
}

// Makes the rows 0 to ExtraRows that do not exist yet and leaves present ones with their input. No
// row is ever removed; a smaller count would only make FilterText read fewer of them.
void TFORM_FILTEROPTIONS_DEFAULT_LIST::createRows(int ExtraRows)
{
    FFilterRowCount = ExtraRows + 1;
    auto* rows = static_cast<QVBoxLayout*>(Panel_FilterRows->layout());
    // New rows take their field list from row 0. On the first call there is no row 0 yet, so the
    // list is empty and FormShow fills that box later.
    const QStringList fields = FieldBox(0) ? [&] {
        QStringList items;
        for (int i = 0; i < FieldBox(0)->count(); ++i)
            items << FieldBox(0)->itemText(i);
        return items;
    }()
                                           : QStringList();
    for (int i = 0; i <= ExtraRows; ++i) {
        const QString n = QString::number(i);
        if (findChild<QFrame*>(QStringLiteral("Panel_FilterRow_") + n))
            continue;
        auto* panel = new QFrame(Panel_FilterRows);
        panel->setObjectName(QStringLiteral("Panel_FilterRow_") + n);
        panel->setFixedHeight(25);
        auto* line = new QHBoxLayout(panel);
        line->setContentsMargins(0, 1, 0, 0);
        auto* field = new QComboBox(panel);
        field->setObjectName(QStringLiteral("ComboBox_Fieldname_") + n);
        field->addItems(fields);
        field->setMinimumWidth(140);
        auto* op = new QComboBox(panel);
        op->setObjectName(QStringLiteral("ComboBox_Operator_") + n);
        op->addItems(OperatorItems());
        op->setMinimumWidth(140);
        auto* value = new QLineEdit(panel);
        value->setObjectName(QStringLiteral("Edit_FilterValue_") + n);
        value->setMinimumWidth(140);
        line->addWidget(field);
        line->addWidget(op);
        line->addWidget(value);
        rows->addWidget(panel);
    }
}

void TFORM_FILTEROPTIONS_DEFAULT_LIST::FormShow()
{
    if (!FFilterDataSet)
        return;
    // Field names are read only from an open dataset. After the message the popup keeps the rows
    // it had.
    if (!FFilterDataSet->Active()) {
        MessageDlg(QStringLiteral("Fehler bei Einlesen der Feldliste!"), mtError, mbOK);
        return;
    }
    // Filled only while empty, so that choices made earlier survive hiding and showing. The blank
    // first entry becomes the current one and stands for "no field".
    if (FieldBox(0)->count() == 0) {
        FieldBox(0)->addItem(QString());
        FieldBox(0)->addItems(FFilterDataSet->FieldNames());
    }
    // MaxRows - 1 = 9 extra rows make ten with row 0. This must follow the filling of row 0, whose
    // items the new rows copy.
    createRows(MaxRows - 1);
    arrangeLayout();
}

void TFORM_FILTEROPTIONS_DEFAULT_LIST::arrangeLayout()
{
    Panel_FilterRows->setVisible(ToolButton_FieldsOnOff->isChecked());
    ListView_ListFilter->setVisible(ToolButton_FilterListOnOff->isChecked());
    // The saved-filter list gets the height the rows would need, even while they are hidden, but
    // at least 60 pixels.
    ListView_ListFilter->setFixedHeight(std::max(60, Panel_FilterRows->sizeHint().height()));
}

QString TFORM_FILTEROPTIONS_DEFAULT_LIST::FilterText() const
{
    std::vector<TFilterRow> rows;
    for (int i = 0; i < FFilterRowCount; ++i) {
        const QComboBox* field = FieldBox(i);
        const QComboBox* op = OperatorBox(i);
        const QLineEdit* value = ValueEdit(i);
        // Index 0 is the blank entry and -1 an empty box, so both skip the row. An empty value is
        // let through here and dropped by BuildFilterText.
        if (!field || !op || !value || field->currentIndex() <= 0 || op->currentIndex() <= 0)
            continue;
        rows.push_back({field->currentText(), op->currentText(), value->text()});
    }
    // Without a dataset the field order is empty, which leaves only the "zwischen" rows in the
    // text.
    return BuildFilterText(rows, FFilterDataSet ? FFilterDataSet->FieldNames() : QStringList());
}

void TFORM_FILTEROPTIONS_DEFAULT_LIST::ToolButton_FilterOnOffClick()
{
    if (!FFilterDataSet)
        return;
    // The new state comes from the dataset and not from the button, which the click has already
    // toggled; the dataset may have been switched elsewhere meanwhile.
    const bool on = !FFilterDataSet->Filtered();
    // The text is set before filtering is switched, so switching on uses the current rows. It is
    // renewed when switching off as well.
    FFilterDataSet->SetFilter(FilterText());
    FFilterDataSet->SetFiltered(on);
    // Read back from the dataset so that the button and the callback report the state it really
    // has.
    ToolButton_FilterOnOff->setChecked(FFilterDataSet->Filtered());
    if (OnFilterChanged)
        OnFilterChanged(FFilterDataSet->Filtered());
}

// Runs FormShow on each showing; that is harmless to repeat, because filled lists and existing
// rows are kept.
void TFORM_FILTEROPTIONS_DEFAULT_LIST::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFORM_FILTEROPTIONS_DEFAULT_LIST::keyPressEvent(QKeyEvent* event)
{
    // Escape hides the popup as the cancel button does and does not reach QDialog's own handling.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFORM_FILTEROPTIONS_DEFAULT_LIST::event(QEvent* event)
{
    // The popup closes as soon as its window loses activation. The visibility test skips the
    // deactivation that comes with hiding itself.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        hide();
    return QDialog::event(event);
}

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/reports/designer/form_reporttexteditor.h"
#include "core/reports/designer/reportdesigndocument.h"
#include "core/reports/designer/reportdesignview.h"
#include "core/reports/form_reportdesigner.h"
#include "core/reports/ostradevreport.h"
#include "core/startup/startup.h"
#include "platform/registry.h"
#include "platform/report/report.h"
#include "registration.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The text as drawn: "&&" is an ampersand, a single "&" marks the accelerator.
QString shownText(const QString& text, bool mnemonics = true)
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

int linesWidth(const QFontMetrics& fm, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// Every text of a shown screen that is wider than the room its control gives it.
class CutTexts
{
public:
    explicit CutTexts(QString screen) : m_screen(std::move(screen)) {}

    void Check(QWidget* top)
    {
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* w : widgets) {
            if (w != top && !w->isVisibleTo(top))
                continue;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                button(b);
            else if (auto* l = qobject_cast<QLabel*>(w))
                label(l);
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                groupBox(g);
            else if (auto* h = qobject_cast<QHeaderView*>(w))
                header(h);
            else if (auto* grid = dynamic_cast<TOstraDevDbGrid*>(w))
                gridTitles(grid);
            else if (auto* tree = qobject_cast<QTreeView*>(w))
                treeItems(tree);
        }
    }

    const QStringList& Found() const { return m_found; }

private:
    void report(const QWidget* w, const QString& text, int need, int room)
    {
        if (need <= room)
            return;
        m_found << QStringLiteral("%1: %2 (%3) \"%4\" braucht %5 px, hat %6 px")
                       .arg(m_screen, w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                            text)
                       .arg(need)
                       .arg(room);
    }

    void button(QAbstractButton* b)
    {
        if (b->text().isEmpty())
            return;
        const QString text = shownText(b->text());
        const QFontMetrics fm(b->font());
        int need = linesWidth(fm, text);
        if (!b->icon().isNull())
            need += b->iconSize().width() + 4;
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        o.icon = b->icon();
        o.iconSize = b->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(b))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(b))
            contents = QStyle::SE_RadioButtonContents;
        int room = b->style()->subElementRect(contents, &o, b).width();
        if (auto* tool = qobject_cast<QToolButton*>(b)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                return;
            room = tool->width() - 6;
        } else if (qobject_cast<QPushButton*>(b)) {
            // The label inside the bevel keeps a margin on both sides.
            room -= 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &o, b) / 3;
        }
        report(b, text, need, room);
    }

    void label(QLabel* l)
    {
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull())
            return;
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
            text = shownText(text, l->buddy() != nullptr);
            need = linesWidth(l->fontMetrics(), text);
        }
        int indent = l->indent();
        if (indent < 0)
            indent = l->frameWidth() > 0 ? l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        const int room = l->contentsRect().width() - 2 * l->margin() - indent;
        report(l, text, need, room);
    }

    void groupBox(QGroupBox* g)
    {
        if (g->title().isEmpty())
            return;
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.lineWidth = 1;
        o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (g->isCheckable())
            o.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
        report(g, shownText(g->title()), label.right() + 1, g->width());
    }

    void header(QHeaderView* h)
    {
        if (h->orientation() != Qt::Horizontal || !h->model() || h->isHidden())
            return;
        const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
            if (text.isEmpty())
                continue;
            int need = linesWidth(h->fontMetrics(), text) + margin;
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i)
                need += h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h);
            report(h, text, need, h->sectionSize(i));
        }
    }

    void gridTitles(TOstraDevDbGrid* grid)
    {
        if (!(grid->Options() & dgTitles))
            return;
        const QFontMetrics fm(grid->TitleFont());
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            const TOstraDevColumn* c = grid->Columns()[i];
            if (!c->Visible() || c->TitleCaption().isEmpty())
                continue;
            const QRect cell(0, 0, c->Width(), grid->TitleRowHeight());
            const QRect symbol = grid->SortSymbolRect(*c, cell);
            const int room = (symbol.isEmpty() ? cell.width() : symbol.left()) - 2;
            report(grid, c->TitleCaption(), fm.horizontalAdvance(c->TitleCaption()), room);
        }
    }

    // Every item of a tree, folded or not, at its depth: picture and text must fit the room the
    // tree shows without scrolling.
    void treeItems(QTreeView* tree)
    {
        const QAbstractItemModel* model = tree->model();
        if (!model)
            return;
        // A column sized to its contents grows with what is unfolded; the view shows its width.
        const QHeaderView* header = tree->header();
        const int room = header->sectionResizeMode(0) == QHeaderView::ResizeToContents
                             ? tree->viewport()->width()
                             : std::min(tree->viewport()->width(), header->sectionSize(0));
        const int icon = tree->iconSize().isValid() ? tree->iconSize().width()
                                                    : tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                QStyleOptionViewItem option;
                option.initFrom(tree);
                option.font = tree->font();
                option.decorationSize = QSize(icon, icon);
                const int indent = tree->indentation() * (depth + (tree->rootIsDecorated() ? 1 : 0));
                const int need = indent + tree->itemDelegateForIndex(index)->sizeHint(option, index).width();
                report(tree, index.data().toString(), need, room);
                walk(index, depth + 1);
            }
        };
        walk(QModelIndex(), 0);
    }

    QString m_screen;
    QStringList m_found;
};

class ScreensTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_previousRegistry = SetRegistryFileName(m_dir.filePath(QStringLiteral("Quorvel.ini")));
        LoadSeed();
        m_dm.ADOConnection.Open(Params());
        RegisterProgramModules();
    }
    void TearDown() override { SetRegistryFileName(m_previousRegistry); }

    QTemporaryDir m_dir;
    QString m_previousRegistry;
    TDM m_dm;
};

} // namespace

// Every screen the program can create by name is opened as a user would first see it, and no
// caption, label, check box, group title or column title of it may be cut off.
TEST_F(ScreensTest, NoTextIsCutOffOnAnyRegisteredFormOrFrame)
{
    QStringList found;
    int screens = 0;
    for (const QString& name : RegisteredClasses()) {
        SCOPED_TRACE(name.toStdString());
        ScriptedDialogs dialogs;
        std::unique_ptr<QWidget> host;
        QWidget* screen = CreateByClassName(name, nullptr);
        ASSERT_NE(screen, nullptr);
        std::unique_ptr<QWidget> owned(screen);
        if (dynamic_cast<TFRAME_DEFAULT*>(screen)) {
            // A frame fills the main window's frame area.
            host = std::make_unique<QWidget>();
            host->resize(1000, 700);
            owned.release()->setParent(host.get());
            screen->setGeometry(host->rect());
            host->show();
        } else if (screen->isWindow() && screen->inherits("QMainWindow")) {
            screen->resize(1280, 960);
            screen->show();
        } else {
            screen->show();
        }
        ++screens;
        CutTexts check(name);
        check.Check(screen);
        if (auto* window = dynamic_cast<TFORM_HF*>(screen)) {
            // The navigation trees as an administrator with every special right sees them, each
            // panel in turn.
            window->OstraBenutzerClass->b_istAdmin = true;
            window->OstraBenutzerClass->str_Benutzername = QStringLiteral("admin");
            window->OstraBenutzerClass->Aenderrrechte.Abrechnungsmanagment = true;
            window->FillTreeViews();
            for (int panel = 0; panel < window->OstraDevPanelControl_TreeViews->Count(); ++panel) {
                window->OstraDevPanelControl_TreeViews->SetActiveIndex(panel);
                QCoreApplication::processEvents();
                check.Check(screen);
            }
        }
        found << check.Found();
        screen->hide();
    }
    EXPECT_GE(screens, 8);
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The report designer and its text editor open from the report dialog, not by class name.
TEST_F(ScreensTest, NoTextIsCutOffInTheReportDesigner)
{
    ScriptedDialogs dialogs;
    OstraDevReport holder;
    holder.BlankReport = true;
    TFORM_ReportDesigner designer(holder);
    designer.show();
    // A text selected shows the longest property captions.
    const QString band = designer.Document->AddBand(0, TReportBandType::MasterData);
    designer.View->SelectObjects(
        {designer.Document->AddObject(band, TReportObjectType::Memo, QRectF(0, 0, 100, 20))});
    CutTexts check(QStringLiteral("TFORM_ReportDesigner"));
    check.Check(&designer);
    TFORM_ReportTextEditor editor(holder.Report(), QString(), &designer);
    editor.show();
    check.Check(&editor);
    EXPECT_TRUE(check.Found().isEmpty()) << check.Found().join(QLatin1Char('\n')).toStdString();
}

// The billing screens as the main window shows them at the size it opens with, each opened from
// its navigation node.
TEST_F(ScreensTest, NoTextIsCutOffOnTheBillingScreensAtTheFirstWindowSize)
{
    ScriptedDialogs dialogs;
    GlobalDbValues().SetConnection(&m_dm.ADOConnection);
    GlobalDbValues().Reset();
    TFORM_HF window;
    window.OnTerminate = [] {};
    window.LoginDialogExists = [] { return false; };
    SetShowMainForm(false);
    ASSERT_TRUE(window.LoadStandort(1, QStringLiteral("Standort 1")));
    window.OstraBenutzerClass->i_BenutzerID = 1;
    window.OstraBenutzerClass->str_Benutzername = QStringLiteral("admin");
    window.OstraBenutzerClass->b_istAdmin = true;
    window.FillTreeViews();
    window.show();
    QStringList found;
    const struct
    {
        const char* node;
        const char* frame;
    } screens[] = {{"Abrechnung von Verordnungen", "FRAME_Verordnungsabrechnungen"},
                   {"Bisherige Abrechnungen", "FRAME_VerordnungenRechnungsnummern"},
                   {"Automatische Bereitstellung von Verordnungen", "FRAME_AutoBereistellungAR"}};
    for (const auto& [node, frame] : screens) {
        const QList<QTreeWidgetItem*> items = window.TreeView_Navigation->findItems(
            QString::fromUtf8(node), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << node;
        ASSERT_NE(NavNodeAction(items.first()), nullptr) << node;
        NavNodeAction(items.first())->trigger();
        QCoreApplication::processEvents();
        QWidget* shown = window.ActiveFrameManager()->FindComponent(QString::fromLatin1(frame));
        ASSERT_NE(shown, nullptr) << node;
        ASSERT_TRUE(shown->isVisible()) << node;
        CutTexts check(QString::fromUtf8(node));
        check.Check(shown);
        found << check.Found();
    }
    GlobalDbValues().SetConnection(nullptr);
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

#include "calendar/form_kalender_edit.h"
#include "checkin/courses/frame_kursuebersicht.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "components/classregistry.h"
#include "components/elidedhint.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "contracts/form_dlg_vertrag_rechnung_dta.h"
#include "contracts/frame_vertrag_default.h"
#include "core/admin/form_qrcodescan.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/frames/form_filteroptions_default_list.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_dlg_favoritenverwaltung.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/reports/designer/form_reporttexteditor.h"
#include "core/reports/designer/reportdesigndocument.h"
#include "core/reports/designer/reportdesignview.h"
#include "core/reports/form_print_reports_dlg.h"
#include "core/reports/form_reportdesigner.h"
#include "core/reports/form_save_reports_dlg.h"
#include "core/reports/ostradevreport.h"
#include "core/rights/form_dlg_objektrechte.h"
#include "core/startup/form_dbeinstellungen.h"
#include "core/startup/qttranslations.h"
#include "core/startup/startup.h"
#include "core/updater/ostradevupdaterform.h"
#include "customers/documents/form_dlg_dokument_add.h"
#include "customers/masterdata/form_dlg_orteverwaltung.h"
#include "customers/overview/form_dlg_kunde_loeschen.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "customers/record/form_dlg_check_kunde_bestand.h"
#include "customers/record/form_dlg_kunde_bank_edit.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "devices/signature/form_dlg_digitale_signatur_viewer.h"
#include "devices/signature/signatureworkflow.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/exceptions.h"
#include "platform/qtdialogs.h"
#include "platform/registry.h"
#include "platform/report/report.h"
#include "platform/report/reportpreview.h"
#include "platform/screenfit.h"
#include "prescriptions/form_dlg_hml_find.h"
#include "prescriptions/form_dlg_new_rezept.h"
#include "prescriptions/form_dlg_rehaverlauf_edit.h"
#include "prescriptions/form_dlg_simulverlauf.h"
#include "prescriptions/frame_rezept_reha_funktion_2011.h"
#include "prescriptions/overview/form_rezeptdetails.h"
#include "registration.h"
#include "screenwalk.h"
#include "support/dbfixture.h"
#include "support/reallengthrows.h"
#include "support/scripteddialogs.h"
#include "support/wmdisplay.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// What the user sees of a widget: its rectangle in window coordinates, cut by every parent.
QRect shownRect(const QWidget* w)
{
    const QWidget* window = w->window();
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return r & window->rect();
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
            if (const std::optional<TTextRoom> fit = TextAndRoom(w))
                report(w, fit->Text, fit->Need, fit->Room);
            else if (auto* h = qobject_cast<QHeaderView*>(w))
                header(h);
            else if (auto* grid = dynamic_cast<TOstraDevDbGrid*>(w)) {
                gridTitles(grid);
                gridCells(grid);
            } else if (auto* tree = qobject_cast<QTreeView*>(w)) {
                if (tree->isHeaderHidden())
                    treeItems(tree);
                else
                    viewColumns(tree, tree->header());
            } else if (auto* table = qobject_cast<QTableView*>(w)) {
                viewColumns(table, table->horizontalHeader());
            }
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
            int need = LinesWidth(h->fontMetrics(), text) + margin;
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

    // Every value of a column as the grid paints it, with its display format, inside the cell's
    // text room (the cell less 2 px left and 1 px right); a cut column beside free width of the
    // grid says so. A column of free or joined texts ends a long one in an ellipsis instead.
    void gridCells(TOstraDevDbGrid* grid)
    {
        const int rows = std::min(grid->Model()->rowCount(), 500);
        if (rows == 0)
            return;
        int lastCol = -1;
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->Visible())
                lastCol = i;
        const QRect last = lastCol >= 0 ? grid->CellRect(grid->GridColOfColumn(lastCol), 0) : QRect();
        const int free = last.isEmpty() ? 0 : grid->viewport()->width() - last.right() - 1;
        const QFontMetrics fm(grid->font());
        const QFontMetrics titleFm(grid->TitleFont());
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            const TOstraDevColumn* c = grid->Columns()[i];
            // A column that ends long texts in an ellipsis paints what fits.
            if (!c->Visible() || c->TextEllipsis())
                continue;
            QString widest;
            int need = 0;
            for (int row = 0; row < rows; ++row) {
                const TGridCellPaint cell = grid->CellPaint(row, i);
                if (cell.CellKind != TGridCellPaint::Text)
                    continue;
                const int width = (cell.FixedLook ? titleFm : fm).horizontalAdvance(cell.CellText);
                if (width > need) {
                    need = width;
                    widest = cell.CellText;
                }
            }
            const int room = c->Width() - 3;
            if (need > room && free > 1)
                widest += QStringLiteral(" [rechts %1 px frei]").arg(free);
            report(grid, widest, need, room);
        }
    }

    // The cells of a list with column titles: each column as wide as its widest value shown.
    void viewColumns(QAbstractItemView* view, QHeaderView* header)
    {
        if (!view->model() || header->isHidden())
            return;
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c) || header->sectionSize(c) == 0)
                continue;
            const int need = view->sizeHintForColumn(c);
            report(view, view->model()->headerData(c, Qt::Horizontal).toString(), need,
                   header->sectionSize(c));
        }
    }

    // Every item of a tree, folded or not, at its depth: picture and text must fit the room the
    // tree shows without scrolling.
    void treeItems(QTreeView* tree)
    {
        const QAbstractItemModel* model = tree->model();
        // The side bar's trees end a long label in "…" and show it whole on a hover, which the
        // walks' guard looks at.
        if (!model || dynamic_cast<const TElidedHintDelegate*>(tree->itemDelegate()))
            return;
        // A column sized to its contents grows with what is unfolded; the view shows its width,
        // as far as the widgets it lies in show it.
        const QHeaderView* header = tree->header();
        int room = header->sectionResizeMode(0) == QHeaderView::ResizeToContents
                       ? tree->viewport()->width()
                       : std::min(tree->viewport()->width(), header->sectionSize(0));
        room = std::min(room, shownRect(tree->viewport()).width());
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

// A widget the user types into, ticks, picks from or clicks. Its own parts (the line edit of a
// combo box, the drop button of a date picker) belong to it and are not looked at on their own.
bool isInput(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           dynamic_cast<const TOstraDevDbGrid*>(w);
}

// Controls that draw parts of their own as child widgets.
bool isPartOfAControl(const QWidget* w, const QWidget* top)
{
    for (const QWidget* p = w->parentWidget(); p && p != top->window(); p = p->parentWidget())
        if (isInput(p) || qobject_cast<const QTabBar*>(p) || qobject_cast<const QScrollBar*>(p) ||
            qobject_cast<const QHeaderView*>(p))
            return true;
    return false;
}

QString describe(const QWidget* w)
{
    QString text = w->objectName();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(b->text());
    if (text.isEmpty() && w->parentWidget())
        text = QStringLiteral("in ") + describe(w->parentWidget());
    return QStringLiteral("%1 (%2)").arg(text, QString::fromLatin1(w->metaObject()->className()));
}

// The height of the area a line edit draws its text in.
int textHeight(const QLineEdit* edit)
{
    return LineEditTextArea(edit).height();
}

// Input controls on one shown page that lie over each other, or lower than a line of their text.
class LayoutFaults
{
public:
    explicit LayoutFaults(QString screen) : m_screen(std::move(screen)) {}

    void Check(QWidget* top, const QString& page)
    {
        QList<const QWidget*> inputs;
        QList<QRect> rects;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(top) || w->window() != top->window() || isPartOfAControl(w, top))
                continue;
            if (auto* label = qobject_cast<QLabel*>(w))
                squeezed(label, page);
            if (!isInput(w))
                continue;
            squeezed(w, page);
            const QRect r = shownRect(w);
            if (r.isEmpty())
                continue;
            for (qsizetype i = 0; i < inputs.size(); ++i)
                if (inputs[i]->isAncestorOf(w) || w->isAncestorOf(inputs[i]))
                    continue;
                else if (r.intersects(rects[i]))
                    report(page, QStringLiteral("%1 liegt über %2").arg(describe(w), describe(inputs[i])));
            inputs << w;
            rects << r;
        }
    }

    const QStringList& Found() const { return m_found; }

private:
    void report(const QString& page, const QString& text)
    {
        m_found << QStringLiteral("%1 [%2]: %3").arg(m_screen, page, text);
    }

    // A control laid out lower than one line of its text shows only part of it, or nothing; a
    // list lower than its title row and one row shows no entry.
    void squeezed(QWidget* w, const QString& page)
    {
        int need = 0;
        if (auto* grid = dynamic_cast<TOstraDevDbGrid*>(w))
            need = grid->TitleRowHeight() + grid->DefaultRowHeight() + 2 * grid->frameWidth();
        else if (auto* label = qobject_cast<QLabel*>(w);
                 label && !label->text().isEmpty() && label->pixmap().isNull())
            need = label->fontMetrics().height();
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
            need = button->fontMetrics().height();
        else if (qobject_cast<QComboBox*>(w))
            need = w->fontMetrics().height();
        if (w->height() < need)
            report(page, QStringLiteral("%1 ist %2 px hoch, niedriger als %3 px")
                             .arg(describe(w))
                             .arg(w->height())
                             .arg(need));
        // The text area of an edit, its own or that of a spin box or date edit, holds a line of
        // its font.
        const QLineEdit* edit = qobject_cast<QLineEdit*>(w);
        if (qobject_cast<QAbstractSpinBox*>(w))
            edit = w->findChild<QLineEdit*>();
        if (edit && textHeight(edit) < edit->fontMetrics().height())
            report(page, QStringLiteral("%1 zeigt %2 px hohen Text, niedriger als %3 px")
                             .arg(describe(w))
                             .arg(textHeight(edit))
                             .arg(edit->fontMetrics().height()));
    }

    QString m_screen;
    QStringList m_found;
};

// A window with its frame fits the smallest screen and lies inside the screen it is shown on.
QStringList windowFaults(QWidget* window, const QString& name)
{
    QStringList found;
    const QRect outer(window->pos(), window->size().grownBy(WindowFrame(window)));
    if (outer.width() > SmallestScreen.width() || outer.height() > SmallestScreen.height())
        found << QStringLiteral("%1: %2 x %3 px mit Rahmen, größer als der Bildschirm %4 x %5")
                     .arg(name)
                     .arg(outer.width())
                     .arg(outer.height())
                     .arg(SmallestScreen.width())
                     .arg(SmallestScreen.height());
    if (const QScreen* screen = window->screen(); screen && !screen->availableGeometry().contains(outer))
        found << QStringLiteral("%1: liegt bei %2,%3 nicht ganz auf dem Bildschirm")
                     .arg(name)
                     .arg(outer.x())
                     .arg(outer.y());
    return found;
}

// Every text cut off (a field or label showing less than its text among them), every pair of
// inputs lying over each other and every input lower than its text, on every page of a shown
// screen.
QStringList screenFaults(QWidget* top, const QString& name, const std::function<void(CutTexts&)>& more = {})
{
    CutTexts cut(name);
    LayoutFaults layout(name);
    AnyDialogs dialogs;
    const auto check = [&](const QString& page) {
        cut.Check(top);
        layout.Check(top, page);
    };
    QSet<QWidget*> turning;
    check(QStringLiteral("erste Seite"));
    ForEveryPage(top, top, QString(), check, turning);
    if (more)
        more(cut);
    QStringList found = cut.Found() + layout.Found();
    if (top->isWindow())
        found << windowFaults(top, name);
    found.removeDuplicates();
    return found;
}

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
    void TearDown() override
    {
        SetMainWindow(nullptr);
        m_lookup.reset();
        GlobalDbValues().SetConnection(nullptr);
        SetRegistryFileName(m_previousRegistry);
    }

    // Rows of real length in every list of the walks at the main window's first size.
    void InsertLongOrdinaryRows() { InsertRowsOfRealLength(m_dm.ADOConnection); }

    // The main window at location 1 with the administrator logged in, shown at the size it first
    // opens with.
    std::unique_ptr<TFORM_HF> OpenMainWindow(bool maximized = false)
    {
        GlobalDbValues().SetConnection(&m_dm.ADOConnection);
        GlobalDbValues().Reset();
        m_lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &m_dm);
        EXPECT_TRUE(m_lookup->Load_LookupdataOnStart());
        auto window = std::make_unique<TFORM_HF>();
        window->OnTerminate = [] {};
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        EXPECT_TRUE(window->LoadStandort(1, QStringLiteral("Standort 1")));
        window->OstraBenutzerClass->i_BenutzerID = 1;
        window->OstraBenutzerClass->str_Benutzername = QStringLiteral("admin");
        window->OstraBenutzerClass->i_BenutzergruppenID = 1;
        window->OstraBenutzerClass->b_istAdmin = true;
        window->FillTreeViews();
        // The administration's screens open for the program's main window only.
        SetMainWindow(window.get());
        if (maximized)
            window->ShowAfterLogin();
        else
            window->show();
        QCoreApplication::processEvents();
        return window;
    }
    void CloseMainWindow(std::unique_ptr<TFORM_HF> window)
    {
        ScriptedDialogs dialogs;
        window.reset();
        SetMainWindow(nullptr);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TDM_GlobalLookup> m_lookup;
    QString m_previousRegistry;
    TDM m_dm;
};

} // namespace

// Every screen the program can create by name is opened as a user would first see it, and no
// caption, label, check box, group title or column title of it may be cut off.
TEST_F(ScreensTest, NoTextIsCutOffOnAnyRegisteredFormOrFrame)
{
    QStringList found;
    const int screens = ShowEveryRegisteredClass([&](const QString& name, QWidget* screen) {
        if (auto* window = dynamic_cast<TFORM_HF*>(screen)) {
            // The navigation trees as an administrator with every special right sees them.
            window->OstraBenutzerClass->b_istAdmin = true;
            window->OstraBenutzerClass->str_Benutzername = QStringLiteral("admin");
            window->OstraBenutzerClass->Aenderrrechte.Abrechnungsmanagment = true;
            window->FillTreeViews();
        }
        found << screenFaults(screen, name);
    });
    EXPECT_GE(screens, 8);

    // The prescription pages of every kind and form and the contract page, as the customer record
    // of the main window shows them at the window's first size.
    const char* const inserts[] = {
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2) VALUES "
        "('KN00000001', 1, 2, 'Erika', 'Mustermann')",
        "INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('KN00000001', 1)",
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "FormVersion) VALUES ('RR00000001', 1, 'KN00000001', 1, '2025-02-01', 2), "
        "('RR00000002', 1, 'KN00000001', 1, '2010-02-01', 1), "
        "('FR00000001', 1, 'KN00000001', 2, '2025-02-01', 2), "
        "('FR00000002', 1, 'KN00000001', 2, '2010-02-01', 1)",
        "INSERT INTO tab_rezepte_pt (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum) "
        "VALUES ('PR00000001', 1, 'KN00000001', 3, '2025-02-01'), "
        "('ER00000001', 1, 'KN00000001', 5, '2025-02-01')",
        "INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2) VALUES "
        "('DL00000001', 'Fit', 'GmbH')",
        "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, AnzeigeTagesliste, Dienstleister_ID) "
        "VALUES ('VM00000001', 'Fitness Flat', '2024-01-01', 'Fit', 'DL00000001')",
        "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, Modellname, Dienstleister_ID, "
        "GueltigAb, ZahlungsIntervall, ZahlungsArt, istFertig) VALUES ('VG00000001', 1, 'KN00000001', "
        "'VM00000001', '', 'DL00000001', '2025-03-15', 12, 2, 0)",
        "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus, "
        "VertragGueltigAb, Erfass_Datum, Erfass_ID) VALUES ('VG00000001', 1, 1, '0', '2025-03-15', "
        "'2025-03-15', 1)"};
    for (const char* sql : inserts)
        m_dm.ADOConnection.ExecSQL(QString::fromUtf8(sql));
    std::unique_ptr<TFORM_HF> window = OpenMainWindow();
    ASSERT_NE(window, nullptr);
    // The frames above were shown in the frame area this window gives, with its side bar at the
    // widest its trees grow to.
    EXPECT_EQ(FrameAreaAtTheFirstWindowSize().height(), window->Panel_Bereich->height());
    EXPECT_LE(FrameAreaAtTheFirstWindowSize().width(), window->Panel_Bereich->width());
    EXPECT_GT(FrameAreaAtTheFirstWindowSize().width(),
              window->Panel_Bereich->width() - TFORM_HF::SideBarTreeMaxWidth);
    for (const char* id :
         {"RR00000001", "RR00000002", "FR00000001", "FR00000002", "PR00000001", "ER00000001", "VG00000001"})
        EXPECT_TRUE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QString::fromLatin1(id))) << id;
    QCoreApplication::processEvents();
    QWidget* record =
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    ASSERT_NE(record, nullptr);
    found << screenFaults(record, QStringLiteral("Kundenstammdaten"));
    // The node of the opened record among the active frames.
    CutTexts navigation(QStringLiteral("Hauptfenster"));
    navigation.Check(window->Panel_Navi_Favoriten);
    found << navigation.Found();
    CloseMainWindow(std::move(window));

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
    QStringList found = check.Found();
    found << windowFaults(&designer, QStringLiteral("TFORM_ReportDesigner"))
          << windowFaults(&editor, QStringLiteral("TFORM_ReportTextEditor"));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The billing screens as the main window shows them at the size it opens with, each opened from
// its navigation node.
TEST_F(ScreensTest, NoTextIsCutOffOnTheBillingScreensAtTheFirstWindowSize)
{
    ScriptedDialogs dialogs;
    std::unique_ptr<TFORM_HF> window = OpenMainWindow();
    ASSERT_NE(window, nullptr);
    QStringList found;
    const struct
    {
        const char* node;
        const char* frame;
    } screens[] = {{"Abrechnung von Verordnungen", "FRAME_Verordnungsabrechnungen"},
                   {"Bisherige Abrechnungen", "FRAME_VerordnungenRechnungsnummern"},
                   {"Automatische Bereitstellung von Verordnungen", "FRAME_AutoBereistellungAR"}};
    for (const auto& [node, frame] : screens) {
        const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
            QString::fromUtf8(node), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << node;
        ASSERT_NE(NavNodeAction(items.first()), nullptr) << node;
        NavNodeAction(items.first())->trigger();
        QCoreApplication::processEvents();
        QWidget* shown = window->ActiveFrameManager()->FindComponent(QString::fromLatin1(frame));
        ASSERT_NE(shown, nullptr) << node;
        ASSERT_TRUE(shown->isVisible()) << node;
        CutTexts check(QString::fromUtf8(node));
        check.Check(shown);
        found << check.Found();
    }
    CloseMainWindow(std::move(window));
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The back office's lists as the main window first shows them, over rows with long but ordinary
// values: the columns a list is read by lie whole inside it, up to the last of them (the list may
// scroll sideways to columns after it), and show their values whole: the locations up to their
// place, the contract invoices up to the last day an invoice bills, the billing worklist with the
// insured person's name.
TEST_F(ScreensTest, TheBackOfficeListsShowTheirColumnsWholeAtTheFirstWindowSize)
{
    InsertLongOrdinaryRows();
    AnyDialogs answers;
    std::unique_ptr<TFORM_HF> window = OpenMainWindow();
    ASSERT_NE(window, nullptr);
    const struct
    {
        const char* node;
        const char* frame;
        const char* lastField;
        int rows;
    } lists[] = {{"Übersicht Standorte", "FRAME_Standorteliste", "Ort", 1},
                 {"Rechnungen", "FRAME_Vertraege_Rechnungen", "IntervallEnde", 0},
                 {"Abrechnung von Verordnungen", "FRAME_Verordnungsabrechnungen", "Standort", 1}};
    QStringList found;
    for (const auto& [node, frame, lastField, rows] : lists) {
        SCOPED_TRACE(node);
        QList<QTreeWidgetItem*> items;
        for (QTreeWidget* tree : {window->TreeView_Navigation, window->TreeView_Administration})
            items << tree->findItems(QString::fromUtf8(node), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty());
        ASSERT_NE(NavNodeAction(items.first()), nullptr);
        NavNodeAction(items.first())->trigger();
        QCoreApplication::processEvents();
        QWidget* shown = window->ActiveFrameManager()->FindComponent(QString::fromLatin1(frame));
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isVisible());
        auto* grid = shown->findChild<TOstraDevDbGrid*>(QStringLiteral("OstraDevDbGrid_Masterdata"));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->Model()->rowCount(), rows);
        int last = -1;
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->FieldName() == QLatin1String(lastField))
                last = i;
        ASSERT_GE(last, 0);
        const int right = grid->CellRect(grid->GridColOfColumn(last), 0).right() + 1;
        if (right > grid->viewport()->width())
            found << QStringLiteral("%1: „%2“ endet bei %3 px, die Liste bei %4 px")
                         .arg(QString::fromUtf8(node), grid->Columns()[last]->TitleCaption())
                         .arg(right)
                         .arg(grid->viewport()->width());
        CutTexts cut(QString::fromUtf8(node));
        cut.Check(grid);
        found << cut.Found();
    }
    CloseMainWindow(std::move(window));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The day list as the main window first shows it, with a customer in a room whose name is longer
// than the room column's title: the room shows whole, as every other column's value.
TEST_F(ScreensTest, TheDayListShowsTheRoomWholeAtTheFirstWindowSize)
{
    const char* const rows[] = {
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, IstAktiv) VALUES "
        "('KN00000001', 1, 2, 'Erika', 'Musterfrau', 1)",
        "INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('KN00000001', 1)",
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "GueltigAb, GueltigBis, Anzahl, FormVersion) VALUES ('RR00000001', 1, 'KN00000001', 1, "
        "CURDATE() - INTERVAL 10 DAY, CURDATE() - INTERVAL 10 DAY, CURDATE() + INTERVAL 1 YEAR, 50, 2)",
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
        "('BV00000001', 1, 'RR00000001', NOW(), 2)",
        "INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
        "('U1', 1, 'Herren', 1), ('U2', 1, 'Umkleide Damen (Beispiel)', 2)",
        "INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES ('201', 'U2', 1)",
        "INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Umkleide_ID, Schrank_ID) VALUES "
        "('BV00000001', 1, 'U2', '201')"};
    for (const char* sql : rows)
        m_dm.ADOConnection.ExecSQL(QString::fromUtf8(sql));
    AnyDialogs answers;
    std::unique_ptr<TFORM_HF> window = OpenMainWindow();
    ASSERT_NE(window, nullptr);
    window->WindowAction(QStringLiteral("Action_ShowHideTagesListe"))->trigger();
    QCoreApplication::processEvents();
    auto* list = dynamic_cast<TFRAME_TAGESLISTE*>(
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_TAGESLISTE")));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->ClientDataSet_Tagesliste.RecordCount(), 1);
    ASSERT_EQ(list->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Umkleideraum")).AsString(),
              QStringLiteral("Umkleide Damen (Beispiel)"));
    CutTexts check(QStringLiteral("Tagesliste"));
    check.Check(list->OstraDevDbGrid_Tagesliste);
    CloseMainWindow(std::move(window));
    EXPECT_TRUE(check.Found().isEmpty()) << check.Found().join(QLatin1Char('\n')).toStdString();
}

// Every frame of the navigation in the frame area of the main window at the size it first opens
// with, the navigation trees with a customer's record open, and the dialogs the window and the
// frames open, over rows with long but ordinary values: no text may be cut off, no column may
// cut its values, no edit may be lower than its text.
TEST_F(ScreensTest, NoTextIsCutOffAtTheMainWindowsFirstSize)
{
    InsertLongOrdinaryRows();
    const std::unique_ptr<QTranslator> qtTexts = InstallQtTranslations();
    AnyDialogs answers;
    QStringList found;
    ModalDialogs modal([&](QDialog* dialog, const QString& name) { found << screenFaults(dialog, name); });
    std::unique_ptr<TFORM_HF> window = OpenMainWindow();
    ASSERT_NE(window, nullptr);
    // The window's first size is its smallest: with its frame, the smallest screen less 8 pixels.
    EXPECT_EQ(window->size().grownBy(WindowFrame(window.get())), QSize(1016, 768));

    // Every frame the navigation opens, in the frame area it gets there.
    EXPECT_GE(OpenEveryNavigationNode(
                  *window, [&](const QString& node, QWidget* frame) { found << screenFaults(frame, node); }),
              20);

    // The calendar of the user's staff member, with an appointment today.
    window->OstraBenutzerClass->str_MitarbeiterID = QStringLiteral("MA00000001");
    window->ShowFrame_MitarbeiterKalender();
    QCoreApplication::processEvents();
    ASSERT_NE(window->ActiveFrame(), nullptr);
    found << screenFaults(window->ActiveFrame(), QStringLiteral("Kalender"));

    // The day list with today's customers in their changing rooms at their lockers.
    window->WindowAction(QStringLiteral("Action_ShowHideTagesListe"))->trigger();
    QCoreApplication::processEvents();
    auto* dayList = dynamic_cast<TFRAME_TAGESLISTE*>(
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_TAGESLISTE")));
    ASSERT_NE(dayList, nullptr);
    ASSERT_TRUE(dayList->isVisible());
    EXPECT_EQ(dayList->ClientDataSet_Tagesliste.RecordCount(), 2);
    found << screenFaults(dayList, QStringLiteral("Tagesliste"));

    // The record of a customer with a long name, its prescription and contract pages and what
    // they open.
    for (const char* id : {"RR00000001", "VG00000001"})
        EXPECT_TRUE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QString::fromLatin1(id))) << id;
    QCoreApplication::processEvents();
    QWidget* record =
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    ASSERT_NE(record, nullptr);
    found << screenFaults(record, QStringLiteral("Kundenstammdaten"));
    const auto opens = [&](const QString& name, const std::function<void()>& open) {
        const qsizetype before = modal.Shown.size();
        try {
            open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << name.toStdString() << ": " << e.what();
        }
        QCoreApplication::processEvents();
        EXPECT_GT(modal.Shown.size(), before)
            << name.toStdString() << ": " << answers.Texts.join(QLatin1Char('|')).toStdString();
    };
    auto* prescription = dynamic_cast<TFRAME_Rezept_REHA_FUNKTION_2011*>(
        window->findChild<QWidget*>(QStringLiteral("RezeptFrame_RR00000001")));
    ASSERT_NE(prescription, nullptr);
    opens(QStringLiteral("Kurszuordnung"), [&] { prescription->ButtonGroup_VerwaltungButtonClicked(1); });
    TFRAME_Vertrag_Default* contract = nullptr;
    for (QWidget* w : record->findChildren<QWidget*>())
        if (auto* page = dynamic_cast<TFRAME_Vertrag_Default*>(w))
            contract = page;
    ASSERT_NE(contract, nullptr);
    opens(QStringLiteral("Laufzeiteinstellungen"), [&] { contract->Button_LaufzeitClick(); });

    // The participants of a course date, opened from the course planner.
    window->WindowAction(QStringLiteral("Action_ShowKursplan"))->trigger();
    QCoreApplication::processEvents();
    auto* planner = dynamic_cast<TFRAME_KURSUEBERSICHT_OSTRADEVCtrl*>(window->ActiveFrame());
    ASSERT_NE(planner, nullptr);
    planner->SetDatum(EncodeDate(2026, 12, 15));
    ASSERT_TRUE(
        planner->ADOQuery_Kurstermine->Locate(QStringLiteral("Serien_ID"), QStringLiteral("TM00000001")));
    opens(QStringLiteral("Teilnehmerzuordnung"), [&] { planner->Action_Edit_Kursteilnehmer->trigger(); });

    // The dialogs of the main window's menu.
    for (const char* name : {"Action_ShowFormSettings", "Action_Switch_User", "Action_Standort_Open"})
        opens(QString::fromLatin1(name), [&] { window->WindowAction(QString::fromLatin1(name))->trigger(); });

    // The file chooser, in a folder with a sub-folder and a file.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Verordnungen 2026")));
    QFile file(folder.filePath(QStringLiteral("Abrechnung Dezember 2026.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    TFileDialog request;
    request.DialogKind = TFileDialog::Save;
    request.Title = QStringLiteral("Speichern unter");
    request.InitialDir = folder.path();
    request.Filter = QStringLiteral("PDF-Dateien|*.pdf");
    std::unique_ptr<QFileDialog> chooser = BuildFileDialog(request, window.get());
    chooser->show();
    auto* files = chooser->findChild<QTreeView*>();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) >= 2; }));
    QCoreApplication::processEvents();
    found << screenFaults(chooser.get(), QStringLiteral("Dateiauswahl"));
    chooser.reset();

    // The dialogs behind frame buttons that the walk above does not bring up, each over the
    // window as it first shows.
    TDeviceModule devices;
    TPreparedReport prepared;
    const QString document = folder.filePath(QStringLiteral("Abrechnung Dezember 2026.pdf"));
    const std::pair<const char*, std::function<QDialog*()>> dialogsBehindButtons[] = {
        {"Orteverwaltung", [&] { return new TForm_DLG_Orteverwaltung(window.get(), &m_dm.ADOConnection); }},
        {"Favoriten", [&] { return new TForm_DLG_Favoritenverwaltung(window.get()); }},
        {"Objektrechte", [&] { return new TFORM_DLG_OBJEKTRECHTE(window.get()); }},
        {"Lastschriften", [&] { return new TFORM_DLG_VERTRAG_RECHNUNG_DTA(window.get()); }},
        {"Dokument",
         [&] {
             return new TForm_DLG_Dokument_Add(window.get(), QStringLiteral("KN00000001"), 1, document,
                                               QStringLiteral("Großmann, Hans"), &m_dm.ADOConnection);
         }},
        {"Kunde löschen",
         [&] {
             return new TForm_DLG_Kunde_Loeschen(window.get(), 1, QStringLiteral("KN00000001"),
                                                 &m_dm.ADOConnection);
         }},
        {"Kundenbestand", [&] { return new TFORM_DLG_CHECK_KUNDE_BESTAND(window.get()); }},
        {"Bankverbindung", [&] { return new TFORM_DLG_KUNDE_BANK_EDIT(window.get()); }},
        {"Signaturerfassung",
         [&] { return new TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT(*window, devices, window.get()); }},
        {"Signatur", [&] { return new TFORM_DLG_DIGITALE_SIGNATUR_VIEWER(window.get()); }},
        {"Heilmittel", [&] { return new TForm_DLG_HML_FIND(window.get()); }},
        {"Besuch",
         [&] {
             // With the visits of a prescription, as the visit history opens it.
             auto* visits = new TFORM_DLG_REHAVERLAUF_EDIT(window.get());
             visits->Prepare(QStringLiteral("RR00000001"), 1, 50, 0, 0, 2, true, EncodeDate(2026, 12, 1),
                             true, true);
             return visits;
         }},
        {"Neues Rezept",
         [&] {
             auto* prescription = new TFORM_DLG_NEW_REZEPT(window.get());
             prescription->SetKunde(QStringLiteral("Großmann, Hans"),
                                    QStringLiteral("82467 Garmisch-Partenkirchen"));
             prescription->AddNewRezept(QStringLiteral("KN00000001"), QStringLiteral("1"));
             return prescription;
         }},
        {"Besuche im Kalender", [&] { return new TFORM_DLG_SIMULVERLAUF(window.get()); }},
        {"Rezeptdetails", [&] { return new TForm_RezeptDetails(window.get(), &m_dm.ADOConnection); }},
        {"Bemerkungen",
         [&] {
             // With the remark of a sentence on the customer with the long name.
             auto* remarks = new TForm_Kunde_Bemerkungen(window.get(), &m_dm.ADOConnection);
             remarks->LoadKundeBemerkungen(QStringLiteral("KN00000002"), 1);
             return remarks;
         }},
        {"Bericht speichern", [&] { return new TForm_Save_Reports_Dlg(window.get()); }},
        {"QR-Code", [&] { return new TForm_QRCodeScan(window.get(), &m_dm.ADOConnection); }},
        {"Filtern", [&] { return new TFORM_FILTEROPTIONS_DEFAULT_LIST(window.get()); }},
        {"Kalender löschen", [&] { return new TFORM_KALENDER_LOESCHEN(window.get()); }},
        {"Druckreports",
         [&] { return new TForm_Print_Reports_Dlg(dynamic_cast<TFRAME_DEFAULT*>(record), window.get()); }},
        {"Vorschau", [&] { return new TReportPreview(prepared, window.get()); }},
        {"Update", [&] { return new TOstraDevUpdaterForm(window.get()); }},
    };
    for (const auto& [name, make] : dialogsBehindButtons) {
        const std::unique_ptr<QDialog> dialog(make());
        dialog->show();
        QCoreApplication::processEvents();
        found << screenFaults(dialog.get(), QString::fromUtf8(name));
    }

    // The trees with every frame open, the customer's among them.
    CutTexts navigation(QStringLiteral("Hauptfenster"));
    navigation.Check(window->Panel_Navi_Favoriten);
    found << navigation.Found();
    CloseMainWindow(std::move(window));

    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// On a screen of the program's smallest size, the main window maximized after the login shows
// its status bar inside the screen, below the window manager's title bar.
TEST_F(ScreensTest, DISABLED_MaximizedOnTheSmallestScreen)
{
    const TXDisplay x;
    ASSERT_TRUE(x.Connected());
    ScriptedDialogs dialogs;
    std::unique_ptr<TFORM_HF> window = OpenMainWindow(true);
    ASSERT_NE(window, nullptr);
    const QStatusBar* bar = window->statusBar();
    const auto barBottom = [&] { return x.ToScreen(bar, QPoint(0, bar->height() - 1)).y(); };
    // The window manager has framed and maximized the window once its title bar lies above it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window->isMaximized() && x.ToScreen(window.get(), QPoint(0, 0)).y() > 0 &&
                   barBottom() < SmallestScreen.height();
        },
        10000))
        << "Statusleiste endet bei y = " << barBottom() << ", Fenster bei "
        << x.ToScreen(window.get(), QPoint(0, 0)).y();
    EXPECT_TRUE(bar->isVisible());
    CloseMainWindow(std::move(window));
}

TEST(ScreensOnTheSmallestScreen, TheMaximizedMainWindowShowsItsStatusBar)
{
    RunOnWmDisplay(QStringLiteral("ScreensTest.DISABLED_MaximizedOnTheSmallestScreen"), SmallestScreen);
}

// Below the lowest buttons of a dialog lie its plain background and the lower border of its
// frame, each row of one colour: nothing like the edge of a cut frame, as a panel around the
// buttons or the resize handle that a window manager puts below a resizable window draws.
TEST_F(ScreensTest, DISABLED_NothingIsDrawnBelowTheDialogButtons)
{
    const TXDisplay x;
    ASSERT_TRUE(x.Connected());
    AnyDialogs answers;
    std::unique_ptr<TFORM_HF> window = OpenMainWindow(true);
    ASSERT_NE(window, nullptr);
    TDeviceModule devices;
    const std::pair<const char*, std::function<QDialog*()>> dialogs[] = {
        {"Orteverwaltung", [&] { return new TForm_DLG_Orteverwaltung(window.get(), &m_dm.ADOConnection); }},
        {"Signaturerfassung",
         [&] { return new TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT(*window, devices, window.get()); }},
        {"Kontodaten", [&] { return new TFORM_DLG_KUNDE_BANK_EDIT(window.get()); }},
        {"KVK",
         [&] {
             return dynamic_cast<QDialog*>(
                 CreateByClassName(QStringLiteral("TFORM_DLG_KVK_Edit"), window.get()));
         }},
        {"Kundenbestand", [&] { return new TFORM_DLG_CHECK_KUNDE_BESTAND(window.get()); }},
        {"Favoriten", [&] { return new TForm_DLG_Favoritenverwaltung(window.get()); }},
    };
    QStringList found;
    for (const auto& [name, make] : dialogs) {
        const std::unique_ptr<QDialog> dialog(make());
        ASSERT_NE(dialog, nullptr) << name;
        dialog->show();
        // The rows from below the buttons to the frame's lower edge, as wide as the dialog, once
        // the window manager has framed the dialog and drawn the frame's lower border, and the
        // dialog has painted its background.
        QImage rows;
        // Grabs in a row that found the same rows: a busy machine paints in steps.
        int same = 0;
        const auto framed = [&] {
            QCoreApplication::processEvents();
            int buttons = -1;
            for (const QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible())
                    buttons = std::max(buttons, b->mapTo(dialog.get(), QPoint(0, b->height() - 1)).y());
            const QRect frame = x.FrameOf(dialog.get());
            const QPoint top = x.ToScreen(dialog.get(), QPoint(0, buttons + 1));
            if (buttons < 0 || frame.top() >= x.ToScreen(dialog.get(), QPoint(0, 0)).y() ||
                frame.bottom() <= top.y())
                return false;
            const QImage before = rows;
            rows = dialog->screen()
                       ->grabWindow(0, top.x(), top.y(), dialog->width(), frame.bottom() - top.y() + 1)
                       .toImage();
            const QColor background = dialog->palette().color(QPalette::Window);
            same = rows == before ? same + 1 : 0;
            return same >= 3 && rows.pixelColor(0, 0) == background &&
                   rows.pixelColor(0, rows.height() - 1) != background;
        };
        EXPECT_TRUE(QTest::qWaitFor(framed, 10000)) << name;
        for (int y = 0; y < rows.height(); ++y)
            for (int x0 = 1; x0 < rows.width(); ++x0)
                if (rows.pixel(x0, y) != rows.pixel(0, y)) {
                    found << QStringLiteral("%1: %2 px unter den Knöpfen ist bei x = %3 ein Strich")
                                 .arg(QString::fromUtf8(name))
                                 .arg(y + 1)
                                 .arg(x0);
                    y = rows.height();
                    break;
                }
    }
    CloseMainWindow(std::move(window));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(ScreensOnTheSmallestScreen, NothingIsDrawnBelowTheDialogButtons)
{
    RunOnWmDisplay(QStringLiteral("ScreensTest.DISABLED_NothingIsDrawnBelowTheDialogButtons"),
                   SmallestScreen);
}

namespace {

// Waits until the window manager has framed Window (its frame reaches above the window) and
// returns the frame on the screen; empty when it does not within a few seconds.
QRect framedOnScreen(const TXDisplay& x, const QWidget* window)
{
    QRect frame;
    const bool framed = QTest::qWaitFor(
        [&] {
            frame = x.FrameOf(window);
            return !frame.isEmpty() && frame.top() < x.ToScreen(window, QPoint(0, 0)).y();
        },
        10000);
    return framed ? frame : QRect();
}

} // namespace

// A message of 30 and one of 300 lines on the smallest screen: the box with its frame lies on the
// screen, the text scrolls where it has to, and "OK" is on the screen and ends the box when the
// pointer clicks it.
TEST(ScreensOnTheSmallestScreen, DISABLED_LongMessages)
{
    TXDisplay x;
    ASSERT_TRUE(x.Connected());
    const QRect screen(QPoint(0, 0), SmallestScreen);
    QtDialogService boxes;
    for (const int count : {30, 300}) {
        SCOPED_TRACE(count);
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral(
                         "Müller-Lüdenscheidt, Hans-Joachim (%1) ist dieser Kursdurchführung bereits "
                         "zugewiesen")
                         .arg(i);
        TMessageRequest request;
        request.Type = mtInformation;
        request.Text = lines.join(QLatin1Char('\n'));
        request.Buttons = mbOK;
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->buttons().size() != 1) {
                ADD_FAILURE() << "no message box";
                return;
            }
            QAbstractButton* ok = box->buttons().constFirst();
            // The window manager frames and places the box in its own time; on a busy machine the
            // first frame seen may be the one before the box was fitted.
            QRect frame, button;
            // What the wait ends on is checked one by one below, each with its own message.
            (void)QTest::qWaitFor(
                [&] {
                    frame = framedOnScreen(x, box);
                    button = QRect(x.ToScreen(ok, QPoint(0, 0)), ok->size());
                    return !frame.isEmpty() && screen.contains(frame) && screen.contains(button);
                },
                10000);
            EXPECT_FALSE(frame.isEmpty()) << "not framed";
            EXPECT_TRUE(screen.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << " x " << frame.height()
                << ", the box at " << x.ToScreen(box, QPoint(0, 0)).y() << ", Qt's frame top "
                << box->windowHandle()->frameMargins().top();
            EXPECT_TRUE(screen.contains(button)) << "OK at " << button.y();
            if (count == 300) {
                auto* scroll = box->findChild<QScrollArea*>();
                EXPECT_TRUE(scroll && scroll->verticalScrollBar()->maximum() > 0)
                    << "the text does not scroll";
            }
            // On a busy machine the box may still be settling when the first click comes: the
            // pointer clicks again while the box is open, three times at most; a click that does
            // not reach the button then must not leave the box open.
            x.Click(ok, ok->rect().center());
            auto* again = new QTimer(box);
            QObject::connect(again, &QTimer::timeout, box, [&x, ok, box, left = 2]() mutable {
                if (left-- > 0)
                    x.Click(ok, ok->rect().center());
                else
                    box->done(0);
            });
            again->start(1500);
            clicked = true;
        });
        EXPECT_EQ(boxes.Message(request), mrOK);
        EXPECT_TRUE(clicked);
    }
}

TEST(ScreensOnTheSmallestScreen, LongMessages)
{
    RunOnWmDisplay(QStringLiteral("ScreensOnTheSmallestScreen.DISABLED_LongMessages"), SmallestScreen);
}

// A server typed or pasted into the connection settings: a socket's path as long as one may be
// (107 bytes) shows whole at the smallest screen, also pasted with the line break that ended it
// where it was copied, and the dialog stays within the screen with its frame.
TEST(ConnectionSettingsOnTheSmallestScreen, ShowASocketsWholePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
    const auto restore = qScopeGuard([&previous] { SetRegistryFileName(previous); });
    const QString path = QStringLiteral("/home/gemeinschaftspraxis-physiotherapie-am-stadtpark/"
                                        "arbeitsplatz-empfang/.local/share/quorvel/mysqld.sock");
    ASSERT_EQ(path.toUtf8().size(), 107);
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        TFORM_DBEINSTELLUNGEN dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.BitBtn_Neu, Qt::LeftButton);
        QTest::mouseClick(dialog.Edit_Server, Qt::LeftButton);
        if (pasted) {
            QGuiApplication::clipboard()->setText(path + QLatin1Char('\n'));
            QTest::keyClick(dialog.Edit_Server, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(dialog.Edit_Server, path);
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog.Edit_Server->text().startsWith(path));
        EXPECT_EQ(TextsCutOff(&dialog, QStringLiteral("Datenbank-Einstellungen")), QStringList());
        EXPECT_LE(dialog.width() + PlannedWindowFrame.left() + PlannedWindowFrame.right(),
                  SmallestScreen.width());
    }
}

// The report designer, which is made for a larger screen, lies on the smallest one with its
// frame.
TEST_F(ScreensTest, DISABLED_TheReportDesignerOnTheSmallestScreen)
{
    const TXDisplay x;
    ASSERT_TRUE(x.Connected());
    ScriptedDialogs dialogs;
    OstraDevReport holder;
    holder.BlankReport = true;
    TFORM_ReportDesigner designer(holder);
    designer.show();
    // Framed, placed and laid out in the window manager's own time: waited for, not read once.
    QRect frame, close;
    // What the wait ends on is checked one by one below, each with its own message.
    (void)QTest::qWaitFor(
        [&] {
            frame = framedOnScreen(x, &designer);
            close = QRect(x.ToScreen(designer.Button_Close, QPoint(0, 0)), designer.Button_Close->size());
            return !frame.isEmpty() && QRect(QPoint(0, 0), SmallestScreen).contains(frame) &&
                   frame.contains(close);
        },
        10000);
    ASSERT_FALSE(frame.isEmpty()) << "not framed";
    EXPECT_TRUE(QRect(QPoint(0, 0), SmallestScreen).contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << " x " << frame.height();
    EXPECT_TRUE(frame.contains(close)) << "Schließen at " << close.y();
}

TEST(ScreensOnTheSmallestScreen, TheReportDesigner)
{
    RunOnWmDisplay(QStringLiteral("ScreensTest.DISABLED_TheReportDesignerOnTheSmallestScreen"),
                   SmallestScreen);
}

// The weekly count that check-in later asks for is typed into the Rehasport page of the customer
// record as the main window first shows it: a click in the middle of its edit lands on the edit,
// the typed count is stored with the record.
TEST_F(ScreensTest, TheRecommendedWeeklyCountIsTypedAndStored)
{
    ScriptedDialogs dialogs;
    m_dm.ADOConnection.ExecSQL(
        QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, "
                       "Name_2) VALUES ('KN00000001', 1, 2, 'Erika', 'Mustermann')"));
    m_dm.ADOConnection.ExecSQL(
        QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('KN00000001', 1)"));
    m_dm.ADOConnection.ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "FormVersion) VALUES ('RR00000001', 1, 'KN00000001', 1, '2025-02-01', 2)"));
    std::unique_ptr<TFORM_HF> window = OpenMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("RR00000001")));
    QCoreApplication::processEvents();
    auto* page = dynamic_cast<TFRAME_Rezept_REHA_FUNKTION_2011*>(
        window->findChild<QWidget*>(QStringLiteral("RezeptFrame_RR00000001")));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());

    // The user turns to the recommended Rehasport and scrolls to the weekly count.
    QTabBar* tabs = page->TabSet_Rezept_Default;
    ASSERT_EQ(tabs->tabText(1), QStringLiteral("Empfohlener Rehasport"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCoreApplication::processEvents();
    TDBComboBox* count = page->DBComboBox_Rehasport_EmpfAnzWo;
    ASSERT_TRUE(count->isVisible());
    QScrollArea* scroll = nullptr;
    for (QWidget* p = count->parentWidget(); p && !scroll; p = p->parentWidget())
        scroll = qobject_cast<QScrollArea*>(p);
    if (scroll)
        scroll->ensureWidgetVisible(count);
    QCoreApplication::processEvents();

    const QPoint middle = count->rect().center();
    QWidget* hit = window->childAt(count->mapTo(window.get(), middle));
    ASSERT_TRUE(hit == count || count->isAncestorOf(hit)) << (hit ? describe(hit).toStdString() : "nichts");
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(count, middle));
    QTest::keyClick(hit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(hit, QStringLiteral("2"));
    QTest::keyClick(hit, Qt::Key_Tab);
    EXPECT_EQ(count->currentText(), QStringLiteral("2"));

    auto* save = window->findChild<QToolButton*>(QStringLiteral("ToolButton_Save"));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(m_dm.ADOConnection
                  .SelectValue(QStringLiteral(
                      "SELECT EmpfAnzProWoche FROM tab_rezepte WHERE Rezept_ID = 'RR00000001'"))
                  .toInt(),
              2);
    CloseMainWindow(std::move(window));
}

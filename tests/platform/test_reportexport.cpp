// Files written from the print preview: a PDF or a saved prepared report names the people the
// report is about, so it is the user's alone, and its chooser starts in the export folder.
#include "platform/dialogs.h"
#include "platform/report/pagemodel.h"
#include "platform/report/reportpreview.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <sys/stat.h>

namespace {

// Answers every file chooser with a file of the folder it starts in, and keeps that folder.
class FolderDialogs : public DialogService
{
public:
    FolderDialogs() : m_previous(SetDialogService(this)) {}
    ~FolderDialogs() override { SetDialogService(m_previous); }

    QString Name;
    QStringList StartedIn;

    TModalResult Message(const TMessageRequest& request) override
    {
        ADD_FAILURE() << "unexpected message: " << request.Text.toStdString();
        return mrOk;
    }
    bool Input(TInputRequest&) override { return false; }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog& request) override
    {
        StartedIn << request.InitialDir;
        request.FileName = QDir(request.InitialDir).filePath(Name);
        return true;
    }

private:
    DialogService* m_previous;
};

class ExportFolderScope
{
public:
    explicit ExportFolderScope(const QString& folder)
        : m_previous(SetReportExportFolderProvider([folder] { return folder; }))
    {
    }
    ~ExportFolderScope() { SetReportExportFolderProvider(m_previous); }

private:
    TReportExportFolderProvider m_previous;
};

TPreparedReport onePage()
{
    TPreparedReport report;
    TPreparedPage page;
    page.Width = 794;
    page.Height = 1123;
    TPageItem item;
    item.Rect = QRectF(40, 40, 300, 20);
    item.Text = QStringLiteral("Müller, Jürgen – 990,00 €");
    page.Items.push_back(item);
    report.Pages.push_back(page);
    return report;
}

void clickTool(TReportPreview& preview, const char* action)
{
    auto* bar = preview.findChild<QToolBar*>(QStringLiteral("ToolBar_Preview"));
    auto* a = preview.findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_TRUE(bar && a);
    QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
}

} // namespace

// "PDF-Export" and "Speichern" write owner-only files (also over a file others could read) and
// start in the program's export folder; printing into a PDF file writes it owner-only too.
TEST(ReportExport, PreviewFilesAreTheUsersAloneAndStartInTheExportFolder)
{
    const UmaskScope umask(022);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Export"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const ExportFolderScope exportFolder(folder);
    TPreparedReport report = onePage();
    TReportPreview preview(report);
    preview.show();

    const struct
    {
        const char* action;
        const char* name;
        const char* starts;
    } cases[] = {{"Action_Pdf", "Rechnung.pdf", "%PDF-"},
                 {"Action_Save", "Rechnung.qvp", "<?xml"},
                 {"Action_Pdf", "Vorhanden.pdf", "%PDF-"}};
    // A file that others can read is replaced by one they cannot.
    QFile old(QDir(folder).filePath(QStringLiteral("Vorhanden.pdf")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    ASSERT_TRUE(
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderDialogs dialogs;
        dialogs.Name = QString::fromLatin1(c.name);
        clickTool(preview, c.action);
        EXPECT_EQ(dialogs.StartedIn, QStringList{folder});
        const QString path = QDir(folder).filePath(dialogs.Name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith(c.starts));
        EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner);
    }
    // The print dialog's "print to file" writes a PDF as well.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(folder).filePath(QStringLiteral("Gedruckt.pdf")));
    preview.PrintOn(printer);
    EXPECT_EQ(QFileInfo(printer.outputFileName()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    // Nothing but the written files is left in the folder (no temporary file).
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"Gedruckt.pdf", "Rechnung.pdf", "Rechnung.qvp", "Vorhanden.pdf"}));
}

// Without an export folder (none named, or one that is gone) the choosers start in the user's
// documents folder, or the home folder without one; never in the working folder.
TEST(ReportExport, WithoutAnExportFolderTheChooserStartsInTheUsersDocuments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previousCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString expected = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
    for (const QString& folder : {QString(), dir.filePath(QStringLiteral("weg"))}) {
        SCOPED_TRACE(folder.toStdString());
        const ExportFolderScope exportFolder(folder);
        EXPECT_EQ(ReportExportFolder(), expected);
        EXPECT_NE(ReportExportFolder(), QDir::currentPath());
    }
    QDir::setCurrent(previousCwd);
}

// The viewer of stored signatures.
#include "core/data/dm.h"
#include "devices/signature/form_dlg_digitale_signatur_viewer.h"
#include "devices/signature/signatureworkflow.h"
#include "platform/signaturetext.h"
#include "support/dbfixture.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Checks how stored signatures are found and shown. Rows go in through the fixture's connection,
// and the viewer then loads them by visit and location or by billing signature id. One test calls
// the loaders directly and reads the labels; the other goes through the device services, with a
// callback in place of the open dialog.
class SignatureViewer : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        dm.ADOConnection.Open(Params());
    }
    TDM dm;
};

} // namespace

TEST_F(SignatureViewer, ShowsOurFormatAndNamesAnOtherOne)
{
    TSignatureData d;
    d.Signer = QStringLiteral("Anna Größer");
    d.Reason = QStringLiteral("Teilnahmebestätigung Rehasport");
    d.Signed = EncodeDateTime(2026, 12, 3, 17, 45, 10, 0);
    d.Strokes = {{{1, 2}, {30, 40}}};
    // The first row was signed on 3 December and recorded on the 4th, so the two date labels
    // cannot be confused. The second holds a text in another format.
    Conn().ExecSQL(
        QStringLiteral(
            "INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS, Erfassungszeitpunkt) "
            "VALUES ('BV00000001',1,") +
        Conn().Literal(d.ToText()) +
        QStringLiteral(",'2026-12-04 08:00:00'),('BV00000002',1,'AAECAwQF','2019-05-06 10:00:00')"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte_ar_dsig (Signatur_ID, DS, Erfassungszeitpunkt) VALUES "
                       "('UL00000001',") +
        Conn().Literal(d.ToText()) + QStringLiteral(",'2026-12-05 09:00:00')"));

    TFORM_DLG_DIGITALE_SIGNATUR_VIEWER viewer;
    // Visit and location must both match: an unknown visit finds nothing, and neither does a known
    // visit asked for at location 2.
    EXPECT_FALSE(viewer.LoadSignatureFromBV(QStringLiteral("BV00000009"), 1, QStringLiteral("Größer, Anna")));
    EXPECT_FALSE(viewer.LoadSignatureFromBV(QStringLiteral("BV00000001"), 2, QStringLiteral("Größer, Anna")));
    ASSERT_TRUE(viewer.LoadSignatureFromBV(QStringLiteral("BV00000001"), 1, QStringLiteral("Größer, Anna")));
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Signatur-Viewer [ Größer, Anna ]"));
    EXPECT_EQ(viewer.Label_fuer->text(), QStringLiteral("Teilnahmebestätigung Rehasport"));
    // This date comes from the signature text, the next one from the row's Erfassungszeitpunkt
    // column.
    EXPECT_EQ(viewer.Label_am->text(), QStringLiteral("03.12.2026"));
    EXPECT_EQ(viewer.Label_Zeitpunkt_Erstellung->text(), QStringLiteral("04.12.2026"));
    EXPECT_EQ(viewer.SigCtl->Signature().Data.Strokes.size(), 1);

    // A row with an unreadable text still counts as loaded. The date from its column is shown,
    // together with a note in place of the signature.
    ASSERT_TRUE(viewer.LoadSignatureFromBV(QStringLiteral("BV00000002"), 1, QStringLiteral("Größer, Anna")));
    EXPECT_EQ(viewer.Label_Zeitpunkt_Erstellung->text(), QStringLiteral("06.05.2019"));
    ASSERT_NE(viewer.Label_Hinweis, nullptr);
    EXPECT_TRUE(viewer.Label_Hinweis->text().contains(QStringLiteral("kann nicht angezeigt werden")));

    TFORM_DLG_DIGITALE_SIGNATUR_VIEWER billing;
    // No name is passed here, so the title takes the signer from the text.
    ASSERT_TRUE(billing.LoadSignatureUELbyAR(QStringLiteral("UL00000001")));
    EXPECT_EQ(billing.windowTitle(), QStringLiteral("Signatur-Viewer [ Anna Größer ]"));
    // The note label exists only when there is something to say, so callers must test it for null.
    // A new viewer is used because the first one already has the label.
    EXPECT_EQ(billing.Label_Hinweis, nullptr);
}

// The device services show a visit's stored signature in the viewer, and nothing for a visit
// without one.
TEST_F(SignatureViewer, DeviceServicesShowAVisitsSignature)
{
    TSignatureData d;
    d.Signer = QStringLiteral("Anna Größer");
    d.Signed = EncodeDateTime(2026, 12, 3, 17, 45, 10, 0);
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) VALUES "
                                  "('BV00000001',1,") +
                   Conn().Literal(d.ToText()) + QStringLiteral(")"));
    TDeviceModule module;
    QStringList shown;
    // Stands in for the modal display, which would otherwise wait for a user, and returns the
    // result a closed dialog would give.
    module.ShowViewerDialog = [&shown](QDialog& viewer) {
        shown << viewer.windowTitle();
        return int(QDialog::Accepted);
    };
    TDeviceServices& services = module;
    // Asked first for a visit without a row; the single title in the list proves that no viewer
    // was shown for it.
    services.ShowSignatureFromBV(QStringLiteral("BV00000002"), 1, QStringLiteral("Größer, Anna"));
    services.ShowSignatureFromBV(QStringLiteral("BV00000001"), 1, QStringLiteral("Größer, Anna"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Signatur-Viewer [ Größer, Anna ]")});
}

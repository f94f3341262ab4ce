#pragma once

// The on-screen pad on a display with a window manager (support/wmdisplay.h): the steps every
// walk of a capture takes there. Header only: the executables that use it link the devices.

#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "devices/signature/screenpad.h"
#include "platform/connection.h"
#include "support/dbfixture.h"
#include "support/testworkstation.h"
#include "support/wmdisplay.h"

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// How long a step of a walk may take before it fails. Generous: a loaded test machine shows and
// stacks windows slowly, and a wait ends as soon as what it waits for is there.
inline constexpr int OnDisplayWaitMs = 15000;

// What a walk takes a participant's signature for, the walk's own rows passed in: the signature
// setting of location 1, Anna Größer (KN00004711, Frau), her Rehasport prescriptions (valid from
// 1 January 2026 to 31 March 2027, twice a week) and her visits of them.
struct TPadWalkPrescription
{
    QString ID;
    int Units = 50;
};
struct TPadWalkVisit
{
    QString ID;
    QString Prescription;
    QString Time; // "yyyy-mm-dd hh:nn:ss"
};
inline void AddPadWalkRows(TConnection& C, const QList<TPadWalkPrescription>& Prescriptions,
                           const QList<TPadWalkVisit>& Visits = {})
{
    C.ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                             "('SIG_Zertifikat','LE-1',1)"));
    C.ExecSQL(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID) "
                             "VALUES ('KN00004711',1,'Anna','Größer',2)"));
    for (const TPadWalkPrescription& p : Prescriptions)
        C.ExecSQL(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                                 "Anzahl, GueltigAb, GueltigBis, EmpfAnzProWoche) VALUES "
                                 "(%1,1,'KN00004711',1,%2,'2026-01-01','2027-03-31',2)")
                      .arg(C.Literal(p.ID))
                      .arg(p.Units));
    for (const TPadWalkVisit& v : Visits)
        C.ExecSQL(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                                 "Leistung) VALUES (%1,1,%2,%3,2)")
                      .arg(C.Literal(v.ID), C.Literal(v.Prescription), C.Literal(v.Time)));
}

// Shows the window, activates it and waits until the window manager has it on the screen and Qt
// takes it as the active window.
inline ::testing::AssertionResult ShowActiveOnDisplay(const TXDisplay& X, QWidget* Window, int WaitMs)
{
    Window->show();
    Window->activateWindow();
    if (QTest::qWaitFor(
            [&] { return X.StackingIndex(Window) >= 0 && QApplication::activeWindow() == Window; }, WaitMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the window is not on the screen and active, stacked at " << X.StackingIndex(Window);
}

// The pad (asked anew each time: it may start late) on the screen above Owner and declared
// Owner's dialog, within WaitMs.
inline ::testing::AssertionResult PadAboveOnDisplay(const TXDisplay& X,
                                                    const std::function<TScreenSignaturePad*()>& Pad,
                                                    const QWidget* Owner, int WaitMs)
{
    const auto padWindow = [&]() -> QWidget* { return Pad() ? Pad()->Window() : nullptr; };
    if (!QTest::qWaitFor(
            [&] { return padWindow() && padWindow()->isVisible() && X.Above(padWindow(), Owner); }, WaitMs))
        return ::testing::AssertionFailure()
               << "pad at " << (padWindow() ? X.StackingIndex(padWindow()) : -2) << ", "
               << Owner->metaObject()->className() << " at " << X.StackingIndex(Owner);
    if (X.TransientFor(padWindow()) != TXDisplay::WindowOf(Owner))
        return ::testing::AssertionFailure()
               << "the pad is no dialog of " << Owner->metaObject()->className();
    return ::testing::AssertionSuccess();
}

// A participant's stroke through X onto the pad, from (100, 300) by (180, 330) to (260, 310);
// once the pad holds it and PressOk is set, a click on the pad's own "Ok".
inline ::testing::AssertionResult SignOnDisplay(TXDisplay& X, TScreenSignaturePad& Pad, bool PressOk,
                                                int WaitMs)
{
    X.Stroke(Pad.Window(), {{100, 300}, {180, 330}, {260, 310}});
    if (!QTest::qWaitFor(
            [&] { return Pad.SignatureObject() && !Pad.SignatureObject()->Data.Strokes.isEmpty(); }, WaitMs))
        return ::testing::AssertionFailure() << "the stroke did not reach the pad";
    if (!PressOk)
        return ::testing::AssertionSuccess();
    for (const TPadObject& o : Pad.Objects())
        if (o.ID == QLatin1String("Ok")) {
            X.Click(Pad.Window(), Pad.ButtonRect(o).center());
            return ::testing::AssertionSuccess();
        }
    return ::testing::AssertionFailure() << "the pad shows no \"Ok\"";
}

// After the pad's "Ok": the pad off the screen, the dialog the window the user works in again,
// then the user's click on Button and the dialog closed, each within WaitMs.
// The pad's window is asked anew each time (none once the pad is gone).
inline ::testing::AssertionResult CloseWhenThePadIsGone(TXDisplay& X, const std::function<QWidget*()>& PadWindow,
                                                        QWidget& Dialog, QWidget* Button, int WaitMs)
{
    if (!QTest::qWaitFor([&] { return X.StackingIndex(PadWindow()) < 0; }, WaitMs))
        return ::testing::AssertionFailure() << "the pad is still on the screen after its \"Ok\"";
    if (!QTest::qWaitFor([&] { return Dialog.isActiveWindow(); }, WaitMs))
        return ::testing::AssertionFailure() << "the dialog is not active once the pad is gone";
    if (!X.ClickOnTop(Button, Button->rect().center(), WaitMs))
        return ::testing::AssertionFailure() << "the dialog's button is not on top once the pad is gone";
    if (!QTest::qWaitFor([&] { return !Dialog.isVisible(); }, WaitMs))
        return ::testing::AssertionFailure() << "the dialog stays open after the click on its button";
    return ::testing::AssertionSuccess();
}

// The desk a walk runs at: the seed on the test's database and the data module over it, a
// workstation of the test's own with the program's device module, and the main window the walk
// makes (window), which showWindow puts on the screen as the front desk has it.
class PadWalkTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(x.Connected()) << "runs on a display with a window manager only";
        workstation.emplace();
        dm.ADOConnection.Open(Params());
        LoadSeed();
    }
    void TearDown() override
    {
        window.reset();
        workstation.reset();
    }

    // The window at the size of the smallest screen, on the screen and active.
    ::testing::AssertionResult showWindow()
    {
        window->resize(1016, 768);
        return ShowActiveOnDisplay(x, window.get(), OnDisplayWaitMs);
    }
    TDeviceModule& devices() { return workstation->Devices(); }
    // The pad of the window's signature component, the on-screen one; each screen makes it anew.
    TScreenSignaturePad* pad()
    {
        return dynamic_cast<TScreenSignaturePad*>(devices().Signature(*window).SignaturePad());
    }

    TXDisplay x;
    std::optional<TTestWorkstation> workstation;
    TDM dm;
    std::unique_ptr<TFORM_HF> window;
};

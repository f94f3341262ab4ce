/*
 * Takes a client dataset from its field definitions through editing, deleting, filtering and
 * sorting to closing, and checks after the steps that the attached table model shows the same
 * rows. Data changes go into the dataset and are read back from the model, which is joined to it
 * by a data source. The steps build on one another, so an added or removed record shifts the
 * counts expected further down.
 */
#include "platform/clientdataset.h"
#include "platform/datasetmodel.h"
#include "support/printers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(DataSetModel, FollowsTheDatasetAndPassesTheModelTester)
{
    TClientDataSet t;
    t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("Name"), ftString, 30);
    t.FieldDefs().Add(QStringLiteral("Betrag"), ftFloat);
    TDataSource src(&t);
    TDataSetModel model(&src);
    // Attached while the model is still empty, so the tester also watches the later changes; Fatal
    // mode ends the run at the first broken model rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);

    t.CreateDataSet();
    t.FieldByName(QStringLiteral("Name")).SetDisplayLabel(QStringLiteral("Nachname"));
    t.FieldByName(QStringLiteral("ID")).Visible = false;
    for (int i = 1; i <= 20; ++i)
        t.AppendRecord({i, QStringLiteral("Name %1").arg(i), i * 1.5});
    // An empty list selects the visible fields: with ID hidden, column 0 is Name and column 1 is
    // Betrag.
    model.SetColumns({});
    EXPECT_EQ(model.rowCount(), 20);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nachname"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("4,5"));
    EXPECT_EQ(model.data(model.index(2, 1), Qt::EditRole).toDouble(), 4.5);

    QSignalSpy current(&model, &TDataSetModel::CurrentRowChanged);
    t.SetRecNo(5);
    EXPECT_EQ(model.CurrentRow(), 4);
    EXPECT_FALSE(current.isEmpty());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    t.Edit();
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("geändert"));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(model.data(model.index(4, 0)).toString(), QStringLiteral("geändert"));
    t.Post();

    t.Delete();
    EXPECT_EQ(model.rowCount(), 19);
    // Amounts are i * 1.5, so records 14 (21.0) to 20 (30.0) pass, which makes 7.
    t.SetFilter(QStringLiteral("Betrag > 20"));
    t.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 7);
    t.SetIndexFieldNames(QStringLiteral("Betrag DESC"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Name 20"));
    t.DisableControls();
    t.AppendRecord({21, QStringLiteral("x"), 99.0});
    t.EnableControls();
    EXPECT_EQ(model.rowCount(), 8);
    // Columns named explicitly appear even when hidden, as ID does here.
    model.SetColumns({QStringLiteral("Betrag"), QStringLiteral("ID")});
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("21"));
    t.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

/*
 * Owns the database connection that the program shares and reacts to its events. Statement hooks
 * push and pop the wait cursor, and a lost connection leads to a modal dialog whose outcome either
 * continues or requests termination. On top of that it keeps the table names, a cached server time
 * with its matching tick count, and a list of payment intervals built on first use. The first
 * instance registers itself in the global pointer DM and withdraws on destruction.
 */
#include "core/data/dm.h"

#include "core/data/form_dlg_reconnectdb.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/mainwindowiface.h"
#include "platform/clientdataset.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

TDM* DM = nullptr;

namespace {

// Without a GUI application the cursor functions must not be called, so each cursor change asks
// here first.
bool hasGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The lost-connection dialog must not show the wait cursor of the statement that failed.
struct ArrowCursorScope
{
    ArrowCursorScope()
    {
        if (hasGui())
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursorScope()
    {
        if (hasGui())
            QGuiApplication::restoreOverrideCursor();
    }
};

} // namespace

TDM::TDM(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DM"));
    // A second instance leaves the pointer alone, and the destructor clears it only for the
    // instance it names.
    if (!DM)
        DM = this;

    ADOQuery.SetConnection(&ADOConnection);
    ADOQuery.Name = QStringLiteral("ADOQuery");

    ADOConnection.BeforeStatement = [this] { ADOConnectionWillExecute(); };
    ADOConnection.AfterStatement = [this] { ADOConnectionExecuteComplete(); };
    ADOConnection.OnConnectionLost = [this](const EDatabaseError& e) { ADOConnectionLost(e); };

    const TOstraDevDbGridDesignerOptions allOptions = doShowBitmaps | doShowIndices | doShowCheckBoxes |
                                                      doFlatCheckBoxes | doShowRowColors | doShowActiveRow |
                                                      doFlatTitles;
    // Both grid designers share one setup; the old one differs by a missing doShowIndices and by
    // clInfoBk for even rows.
    for (TOstraDevDbGridDesigner* designer :
         {&OstraDevDbGridDesigner_Global, &OstraDevDbGridDesigner_Global_Old}) {
        const bool old = designer == &OstraDevDbGridDesigner_Global_Old;
        designer->setObjectName(old ? QStringLiteral("OstraDevDbGridDesigner_Global_Old")
                                    : QStringLiteral("OstraDevDbGridDesigner_Global"));
        designer->SetOptions(old ? allOptions & ~TOstraDevDbGridDesignerOptions(doShowIndices) : allOptions);
        TOstraDevRowColors& colors = designer->RowColors();
        colors.SetEvenRowColor(old ? clInfoBk : clWhite);
        colors.SetEvenRowTextColor(clBlack);
        colors.SetOddRowColor(RGB(235, 242, 252));
        colors.SetOddRowTextColor(clBlack);
        colors.SetFixedCellTextColor(clBlack);
        colors.SetGridlineColorFixed(clGray);
        colors.SetGridlineColorCells(RGB(153, 190, 215));
    }

    OstraDevSepaWriter.Belegart = blLastschrift;
    OstraDevSepaWriter.Country = coDeutschland;
    OstraDevSepaWriter.SepaSeqTp = stFRST;

    Timer_AutoSelect = new QTimer(this);
    Timer_AutoSelect->setObjectName(QStringLiteral("Timer_AutoSelect"));
    // The interval is 50 seconds, but DataModuleCreate leaves the timer stopped, so pinging begins
    // only once the timer is started.
    Timer_AutoSelect->setInterval(50000);
    connect(Timer_AutoSelect, &QTimer::timeout, this, [this] { Timer_AutoSelectTimer(); });

    DataModuleCreate();
}

TDM::~TDM()
{
    // Queries first: they may still hold a result of the connection.
    m_pingQuery.reset();
    m_ktbQuery.reset();
    ADOQuery.Close();
    // The hooks capture this, so they are removed before the object goes away.
    ADOConnection.BeforeStatement = nullptr;
    ADOConnection.AfterStatement = nullptr;
    ADOConnection.OnConnectionLost = nullptr;
    while (m_cursorDepth > 0)
        ADOConnectionExecuteComplete();
    if (DM == this)
        DM = nullptr;
}

void TDM::DataModuleCreate()
{
    Timer_AutoSelect->stop();
}

std::unique_ptr<TADOQuery> TDM::CreateStatusQuery()
{
    auto q = std::make_unique<TADOQuery>(&ADOConnection);
    q->CursorLocation = clUseServer;
    q->CursorType = ctOpenForwardOnly;
    return q;
}

// Milliseconds since the first call, or the value of TickCountSource if one is set. The count
// wraps at 2^32, after about 49.7 days; an unsigned difference survives one wrap: from 4294967290
// to 4 is 10.
quint32 TDM::GetTickCount() const
{
    if (TickCountSource)
        return TickCountSource();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return quint32(quint64(timer.elapsed()) & 0xFFFFFFFFu);
}

TADOQuery* TDM::pingQuery()
{
    // Built on first use and then reused by every ping.
    if (!m_pingQuery) {
        m_pingQuery = CreateStatusQuery();
        m_pingQuery->Name = QStringLiteral("FPingQuery");
        m_pingQuery->SQL.Add(QStringLiteral("SELECT NOW() t"));
    }
    return m_pingQuery.get();
}

TDateTime TDM::GetServerTime()
{
    TADOQuery* q = pingQuery();
    TDateTime result = 0;
    try {
        q->Open();
    } catch (const std::exception&) {
        // A failed ping leaves the cache as it was; callers see 0.
    }
    if (q->Active()) {
        try {
            result = q->FieldByName(QStringLiteral("t")).AsDateTime();
            // Timestamp and tick count come from the same answer and belong together: only as a
            // pair can they tell how old the cached time is.
            m_cacheTimestamp = result;
            m_cacheTickCount = GetTickCount();
        } catch (const std::exception&) {
            result = 0;
        }
    }
    // Closed after each call, so the next Open asks the server again instead of showing the old
    // row.
    q->Close();
    return result;
}

void TDM::Timer_AutoSelectTimer()
{
    // Stopped during the query, so no further tick can arrive while a dialog opened by a lost
    // connection runs its event loop. The next interval counts from the end of the ping.
    Timer_AutoSelect->stop();
    GetServerTime();
    Timer_AutoSelect->start();
}

bool TDM::LoadTablenameList(const QObject* Sender)
{
    // The class name must match exactly, so a derived form with its own meta-object is refused as
    // well.
    if (!Sender || qstrcmp(Sender->metaObject()->className(), "TFORM_LOGIN") != 0) {
        ShowMessage(QStringLiteral("unerlaubter Aufruf im Datenmodul"));
        return false;
    }
    QStringList names;
    const TSqlRows rows = ADOConnection.Select(QStringLiteral("SHOW TABLES"));
    for (const QVariantList& row : rows.Rows)
        if (!row.isEmpty())
            names << row.first().toString();
    // Replaced only after the query succeeded; if Select throws, the earlier list stays. An empty
    // result is stored too but reported as false.
    m_tablenameList = names;
    return !names.isEmpty();
}

bool TDM::TableExists(const QString& Tablename) const
{
    // Until a list has been loaded, every table counts as not existing. Upper and lower case must
    // match.
    return m_tablenameList && m_tablenameList->contains(Tablename, Qt::CaseSensitive);
}

QString TDM::DbEnumToCommaText(const QString& TableName, const QString& ColumnName)
{
    try {
        TADOQuery q(&ADOConnection);
        q.SQL.Add(QStringLiteral("SHOW COLUMNS FROM ") + TableName);
        q.SQL.Add(QStringLiteral("LIKE ") + sqlfString(ColumnName, true));
        q.Open();
        const QString type = q.FieldByName(QStringLiteral("Type")).AsString();
        if (!type.startsWith(QLatin1String("enum(")))
            return QString();
        // From "enum('a','b')" the text after the bracket is kept, cut at the closing one and
        // stripped of quotes, which leaves "a,b".
        QString values = type.mid(type.indexOf(QLatin1Char('(')) + 1);
        const qsizetype close = values.indexOf(QLatin1Char(')'));
        if (close >= 0)
            values.truncate(close);
        values.remove(QLatin1Char('\''));
        values.remove(QLatin1Char('"'));
        return values;
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    } catch (const std::exception& e) {
        MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
    }
    return QString();
}

bool TDM::GetKostenZahlungsIntervallBezeichnungen(TClientDataSet* CDS, TDataSetProvider* DSP)
{
    if (!m_ktbQuery) {
        auto q = std::make_unique<TADOQuery>(&ADOConnection);
        q->Name = QStringLiteral("ADOQuery_KTB");
        // Batch locking keeps the posted rows in the local row set; the derived table below could
        // not take them on the server.
        q->LockType = ltBatchOptimistic;
        q->SQL.Add(QStringLiteral("SELECT * FROM("));
        // This one-row select gives the row set its columns and its neutral first entry with the
        // value 0.
        q->SQL.Add(QStringLiteral("SELECT CONVERT(\"--------------\" USING latin1) IntervallBez"));
        q->SQL.Add(QStringLiteral(",0 IntervallWertJetzt"));
        q->SQL.Add(QStringLiteral(",0 IntervallWertVoraus"));
        q->SQL.Add(QStringLiteral(") t"));
        q->Open();
        const QStringList names =
            QStringLiteral("einmalig|wöchentlich|monatlich|quartalsweise|halbjährlich|jährlich|"
                           "Vertragsjahr|2 wöchentlich|4 wöchentlich|")
                .split(QLatin1Char('|'), Qt::SkipEmptyParts);
        // The nine names get 10 to 18 for IntervallWertJetzt and 20 to 28 for IntervallWertVoraus,
        // so "monatlich" has 12 and 22. An eleventh name would reach 20 and collide with the
        // second range.
        int code = 10;
        for (const QString& name : names) {
            q->Append();
            q->FieldByName(QStringLiteral("IntervallBez")).SetAsString(name);
            q->FieldByName(QStringLiteral("IntervallWertJetzt")).SetAsInteger(code);
            q->FieldByName(QStringLiteral("IntervallWertVoraus")).SetAsInteger(code + 10);
            q->Post();
            ++code;
        }
        q->First();
        // Kept only when complete: if a step above throws, the next call builds the list afresh.
        m_ktbQuery = std::move(q);
    }
    if (!CDS || !DSP)
        return false;
    CDS->Close();
    DSP->DataSet = m_ktbQuery.get();
    CDS->SetProvider(DSP);
    CDS->Open();
    // The provider is needed only for Open. Detaching both ends leaves CDS with its own loaded
    // rows and DSP free for another dataset.
    CDS->SetProvider(nullptr);
    DSP->DataSet = nullptr;
    return CDS->Active();
}

void TDM::ADOConnectionWillExecute()
{
    // No wait for an earlier result of the same session is needed: the connection takes the rest
    // of such a result itself before it sends more.
    if (hasGui()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Counts the cursors pushed here, since Qt stacks them and each needs its own restore.
        ++m_cursorDepth;
    }
}

void TDM::ADOConnectionExecuteComplete()
{
    // The depth test keeps a completion without a counted start from removing a cursor that
    // someone else has set.
    if (m_cursorDepth > 0 && hasGui()) {
        QGuiApplication::restoreOverrideCursor();
        --m_cursorDepth;
    }
}

void TDM::ADOConnectionLost(const EDatabaseError&)
{
    // Every later statement fails the same way; one dialog is enough.
    if (m_inReconnectDialog || m_terminationRequested)
        return;
    ShowReconnectDialog();
}

bool TDM::ShowReconnectDialog()
{
    // Set while the dialog is open, because a statement failing meanwhile comes back through
    // ADOConnectionLost and would open a second one.
    m_inReconnectDialog = true;
    TModalResult result = mrNone;
    {
        ArrowCursorScope arrow;
        TFORM_DLG_ReConnectDB dialog;
        result = dialog.ShowModal();
    }
    m_inReconnectDialog = false;
    if (result != mrOk) {
        // Set before termination is requested, so statements that fail during shutdown bring up no
        // further dialog.
        m_terminationRequested = true;
        if (OnTerminateApplication)
            OnTerminateApplication();
        else
            RequestTermination();
    }
    return true;
}

TConnection* DMConnection()
{
    // Null while no TDM exists, so callers have to test the result.
    return DM ? &DM->ADOConnection : nullptr;
}

/*
 * Runs a database session: opens it, sends statements, turns the server's text replies into Qt
 * values and values into SQL literals. Before a statement is sent, a result still being streamed
 * is detached and a transaction the server has already ended is refused. A failed statement goes
 * to RaiseError, which words lock conflicts for the user, notes a lost transaction and throws. The
 * parsers take the server's usual formats quickly and report anything else, so that callers can
 * fall back on a general conversion.
 */
#include "platform/connection.h"
#include "platform/connectiontls.h"

#include "platform/datetime.h"

#include <errmsg.h>
#include <mysql.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Calls the hooks around one statement, the second one also when the statement throws.
// AfterStatement runs in a destructor and so must not throw: that would end the program.
struct StatementScope
{
    explicit StatementScope(TConnection& c) : conn(c)
    {
        if (conn.BeforeStatement)
            conn.BeforeStatement();
    }
    ~StatementScope()
    {
        if (conn.AfterStatement)
            conn.AfterStatement();
    }
    TConnection& conn;
};

QByteArray utf8OrNull(const QString& s)
{
    return s.toUtf8();
}

// An empty text is passed as a null pointer, which the client library takes as not given. The
// pointer lives only as long as the byte array, so callers keep the array in a named variable.
const char* cstrOrNull(const QByteArray& b)
{
    return b.isEmpty() ? nullptr : b.constData();
}

// Parsing the server's fixed formats by hand; QDate::fromString with a pattern costs many
// times more, which shows in grids of tens of thousands of rows.
int digits(const char* p, unsigned long n)
{
    int v = 0;
    for (unsigned long i = 0; i < n; ++i) {
        // Characters below '0' wrap round to huge unsigned values, so the one comparison catches
        // both sides of the digit range.
        const unsigned c = unsigned(p[i]) - unsigned('0');
        if (c > 9)
            return -1;
        v = v * 10 + int(c);
    }
    return v;
}

// Two digits at a fixed position; the text is checked once for all of them.
struct FixedDigits
{
    const char* p;
    bool bad = false;
    unsigned operator()(int i)
    {
        const unsigned a = unsigned(uchar(p[i])) - unsigned('0');
        const unsigned b = unsigned(uchar(p[i + 1])) - unsigned('0');
        // Errors are gathered without a branch. Once bad is set the returned numbers mean nothing,
        // so it has to be tested before they are used.
        bad |= (a > 9) | (b > 9);
        return a * 10 + b;
    }
};

} // namespace

// "yyyy-mm-dd"; the zero date gives an invalid date.
QDate TConnection::ParseDate(const char* p, unsigned long n)
{
    // The length is checked first, so that the positions read below exist. Text after the tenth
    // character is ignored, which lets ConvertValue pass a whole date and time.
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return {};
    const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d);
}

// Gives a date, with its time as a fraction when asked, as a count of days without going through
// QDate. On false, out is untouched.
bool TConnection::ParseDayCount(const char* p, unsigned long n, bool withTime, double& out)
{
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return false;
    FixedDigits digit{p};
    // For "2024-03-15", digit(0) is 20 and digit(2) is 24, which makes 2024; the month is read at
    // 5 and the day at 8.
    const int y = int(digit(0) * 100 + digit(2)), m = int(digit(5)), d = int(digit(8));
    // The checks of TryEncodeDate, the month's length asked only for its last days.
    if (digit.bad || y < 1 || m < 1 || m > 12 || d < 1 || (d > 28 && d > DaysInAMonth(y, m)))
        return false;
    const qint64 day = DaysFromCivil(y, m, d);
    if (!withTime) {
        out = double(day);
        return true;
    }
    if (n < 19 || p[13] != ':' || p[16] != ':')
        return false;
    const unsigned h = digit(11), mi = digit(14), sec = digit(17);
    int ms = 0;
    if (n > 20 && p[19] == '.') {
        // Up to three decimals count and shorter ones are filled up: ".5" becomes 500 ms,
        // ".123456" becomes 123 ms.
        const unsigned long frac = std::min<unsigned long>(3, n - 20);
        ms = digits(p + 20, frac);
        for (unsigned long i = frac; i < 3 && ms >= 0; ++i)
            ms *= 10;
    }
    if (digit.bad || h > 23 || mi > 59 || sec > 59 || ms < 0)
        return false;
    // As TryEncodeDateTime: the time of day counts away from zero, also before 1899-12-30.
    constexpr qint64 msecsPerDay = 86400000;
    const qint64 time = ((qint64(h) * 60 + mi) * 60 + sec) * 1000 + ms;
    const qint64 t = day * msecsPerDay;
    // Day 1 at 06:00 gives 1.25, and day -1 at 06:00 gives -1.25, not -0.75.
    out = double(t >= 0 ? t + time : t - time) / double(msecsPerDay);
    return true;
}

// "hh:mm:ss[.ffffff]"; durations beyond a day give an invalid time.
QTime TConnection::ParseTime(const char* p, unsigned long n)
{
    // A duration such as "838:59:59" fails here, since a digit stands where the colon is expected.
    // "24:00:00" passes the layout but is rejected by QTime.
    if (n < 8 || p[2] != ':' || p[5] != ':')
        return {};
    const int h = digits(p, 2), m = digits(p + 3, 2), s = digits(p + 6, 2);
    if (h < 0 || m < 0 || s < 0)
        return {};
    int ms = 0;
    if (n > 9 && p[8] == '.') {
        const unsigned long frac = std::min<unsigned long>(3, n - 9);
        ms = digits(p + 9, frac);
        if (ms < 0)
            return {};
        for (unsigned long i = frac; i < 3; ++i)
            ms *= 10;
    }
    return QTime(h, m, s, ms);
}

// Integer text of the server: an optional sign and up to 18 digits (never overflows); false for
// anything else, which then takes the general path.
bool TConnection::ParseInteger(const char* p, unsigned long n, qint64& out)
{
    if (n == 0)
        return false;
    const bool negative = p[0] == '-';
    const unsigned long start = negative ? 1 : 0;
    // A lone minus sign is refused. So is a leading plus, which fails the digit test below.
    if (n == start || n - start > 18)
        return false;
    qint64 v = 0;
    for (unsigned long i = start; i < n; ++i) {
        const unsigned c = unsigned(p[i]) - unsigned('0');
        if (c > 9)
            return false;
        v = v * 10 + qint64(c);
    }
    out = negative ? -v : v;
    return true;
}

// Decimal text with at most 15 significant digits ("-123.45"): mantissa and power of ten are
// both exact doubles, so one division gives the correctly rounded value, as the general parser
// would. Longer texts and exponents take the general path.
bool TConnection::ParseDecimal(const char* p, unsigned long n, double& out)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Fifteen digits, a sign and a point make 17 characters; anything longer cannot qualify. The
    // limit also keeps the mantissa far from overflowing before the digits are counted.
    if (n == 0 || n > 17)
        return false;
    const char* const end = p + n;
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    const char* const first = p;
    qint64 mantissa = 0;
    unsigned d = 0;
    while (p != end && (d = unsigned(uchar(*p)) - unsigned('0')) <= 9) {
        mantissa = mantissa * 10 + qint64(d);
        ++p;
    }
    long digitCount = p - first;
    long fraction = 0;
    if (p != end && *p == '.') {
        const char* const point = ++p;
        while (p != end && (d = unsigned(uchar(*p)) - unsigned('0')) <= 9) {
            mantissa = mantissa * 10 + qint64(d);
            ++p;
        }
        fraction = p - point;
        digitCount += fraction;
    }
    // Refuses leftover characters such as an exponent, text without a digit, and too many digits.
    if (p != end || digitCount == 0 || digitCount > 15)
        return false;
    // "-123.45" has mantissa 12345 and two decimals: 12345 / 100 = 123.45, then the sign is put
    // back.
    const double v = fraction == 0 ? double(mantissa) : double(mantissa) / kPow10[fraction];
    out = negative ? -v : v;
    return true;
}

// Returns the number of UTF-16 units written, or -1 for text it does not handle, with out then
// partly filled. No sequence yields more units than it has bytes, so room for length units is
// enough.
qsizetype TConnection::DecodeUtf8(const char* data, unsigned long length, char16_t* out)
{
    const auto* p = reinterpret_cast<const uchar*>(data);
    const uchar* const end = p + length;
    char16_t* o = out;
    while (p != end) {
#ifdef __SSE2__
        // Runs of ASCII eight bytes at a time.
        while (end - p >= 8) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            // The mask collects the top bit of each byte. One non-ASCII byte among the eight sends
            // the run to the step-by-step branch below.
            if (_mm_movemask_epi8(bytes) != 0)
                break;
            // Interleaving with zero bytes widens eight characters to eight UTF-16 units in one
            // step.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            p += 8;
            o += 8;
        }
#endif
        // The runs above may have used up the text exactly, and *p must not be read then.
        if (p == end)
            break;
        const uchar c = *p;
        if (c < 0x80) {
            *o++ = c;
            ++p;
        } else if (c >= 0xC2 && c < 0xE0) {
            // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms. 0xC3
            // 0xBC gives (3 << 6) | 0x3C = 0xFC, the letter ü.
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return -1;
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return -1;
            const char16_t u = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            // Overlong forms, surrogates, U+FDD0..U+FDEF, U+FEFF, U+FFFE and U+FFFF.
            if (u < 0x800 || (u >= 0xD800 && u < 0xE000) || (u >= 0xFDD0 && u < 0xFDF0) || u == 0xFEFF ||
                u >= 0xFFFE)
                return -1;
            *o++ = u;
            p += 3;
        } else {
            // Stray continuation bytes end here, as do four-byte sequences, which would need a
            // surrogate pair.
            return -1;
        }
    }
    return o - out;
}

TConnection::TConnection() = default;

TConnection::~TConnection()
{
    Close();
}

namespace {

// Set only while OpenVerifiedTls opens a session on this thread.
thread_local bool t_verifiedTls = false;

} // namespace

void OpenVerifiedTls(TConnection& connection, const TConnectionParams& params)
{
    // The flag is taken back even when Open throws, so a later ordinary Open on this thread is not
    // affected by it.
    struct Scope
    {
        Scope() { t_verifiedTls = true; }
        ~Scope() { t_verifiedTls = false; }
    } scope;
    connection.Open(params);
}

void TConnection::Open(const TConnectionParams& params)
{
    // Opening again replaces the session: the old handle and any stream on it go first.
    Close();
    m_params = params;
    m_mysql = mysql_init(nullptr);
    if (!m_mysql)
        throw EDatabaseError(QStringLiteral("Die Datenbankverbindung konnte nicht angelegt werden."));

    // Options have to be set between mysql_init and the connect, which is when they take effect.
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray key = utf8OrNull(params.SslKey), cert = utf8OrNull(params.SslCert),
                     ca = utf8OrNull(params.SslCa);
    if (!key.isEmpty() || !cert.isEmpty() || !ca.isEmpty())
        mysql_ssl_set(m_mysql, cstrOrNull(key), cstrOrNull(cert), cstrOrNull(ca), nullptr, nullptr);
    // With both options on, the connect fails rather than going on unencrypted or with a
    // certificate that does not verify.
    if (t_verifiedTls) {
        const my_bool on = 1;
        mysql_optionsv(m_mysql, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_optionsv(m_mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }

    const QByteArray host = utf8OrNull(params.Host), user = utf8OrNull(params.User),
                     pass = utf8OrNull(params.Password), db = utf8OrNull(params.Database),
                     sock = utf8OrNull(params.Socket);
    // CLIENT_FOUND_ROWS makes an UPDATE report the rows it matched, not those it changed. Setting
    // a column to the value it already has still counts 1, and ExecSQL returns that number.
    if (!mysql_real_connect(m_mysql, cstrOrNull(host), user.constData(), pass.constData(), cstrOrNull(db),
                            params.Port, cstrOrNull(sock), CLIENT_FOUND_ROWS)) {
        // The message belongs to the handle, so it is copied before the handle is closed.
        const EDatabaseError err(QString::fromUtf8(mysql_error(m_mysql)), int(mysql_errno(m_mysql)));
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw err;
    }
    // A session without its character set and mode would store text and values differently:
    // it is not kept.
    try {
        ExecSQL(QStringLiteral("SET NAMES utf8mb4"));
        ExecSQL(QStringLiteral("SET SESSION sql_mode='STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'"));
    } catch (...) {
        Close();
        throw;
    }
}

void TConnection::detachStream()
{
    if (TResultStream* s = m_stream) {
        // Cleared before the call, so the connection no longer refers to the stream while that
        // lets go of it.
        m_stream = nullptr;
        s->DetachFromConnection();
    }
}

void TConnection::Close()
{
    // The stream reads through the session's handle, so it is detached while that handle still
    // exists.
    detachStream();
    if (m_mysql) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
}

namespace {

constexpr int ErLockWaitTimeout = 1205;
constexpr int ErDeadlock = 1213;

// The session variable of each kind of lock wait.
QLatin1String lockWaitVariable(TLockWait Wait)
{
    return Wait == TLockWait::Tables ? QLatin1String("lock_wait_timeout")
                                     : QLatin1String("innodb_lock_wait_timeout");
}

// Sets the session's lock wait; followed by the seconds.
QString lockWaitStatement(TLockWait Wait)
{
    return QStringLiteral("SET SESSION ") + lockWaitVariable(Wait) + QStringLiteral(" = ");
}

bool isLockConflict(int code)
{
    return code == ErDeadlock || code == ErLockWaitTimeout;
}

// Named locks belong to the session, not to its transaction: giving them back still runs after
// the transaction was lost, so that none stays with the session and keeps other workstations
// waiting. So does giving back the session's lock wait (TLockWaitBound).
bool onlySessionState(const QString& sql)
{
    // The whole statement has to consist of RELEASE_LOCK calls, one or several separated by
    // commas. Anything added before or after them makes the match fail, and the statement is
    // refused like any other.
    static const QRegularExpression release(
        QStringLiteral(
            R"(^\s*(SELECT|DO)\s+RELEASE_LOCK\s*\([^()]*\)(\s*,\s*RELEASE_LOCK\s*\([^()]*\))*\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return release.match(sql).hasMatch() || sql.startsWith(lockWaitStatement(TLockWait::Rows)) ||
           sql.startsWith(lockWaitStatement(TLockWait::Tables));
}

} // namespace

QString TConnection::LockConflictMessage()
{
    return QStringLiteral("Die Daten werden gerade an einem anderen Arbeitsplatz bearbeitet. Die Änderung "
                          "wurde zurückgenommen, es wurde nichts gespeichert. Bitte versuchen Sie es noch "
                          "einmal.");
}

bool TConnection::IsLockConflictError(int NativeError)
{
    return isLockConflict(NativeError);
}

// Sends a statement without hooks, transaction check or exception. It serves the error handling
// itself, where a failure must not lead back into RaiseError. A result is fetched and freed so the
// session is ready for the next command.
bool TConnection::sendQuiet(const char* sql)
{
    if (!m_mysql || mysql_real_query(m_mysql, sql, static_cast<unsigned long>(qstrlen(sql))) != 0)
        return false;
    if (MYSQL_RES* res = mysql_store_result(m_mysql))
        mysql_free_result(res);
    return true;
}

// Tells RaiseError whether the transaction is gone after a failed statement. On true nothing of it
// is left open as far as this side can bring about; on false the caller may go on with it.
bool TConnection::transactionEnded(int code)
{
    if (code == ErLockWaitTimeout) {
        // By default the server undoes only the waiting statement and keeps the transaction with
        // the locks it holds (innodb_rollback_on_timeout off). It is ended here in either case: a
        // write is whole or absent whatever the server's setting, and the rows it held are free
        // for the workstation it waited for.
        sendQuiet("ROLLBACK");
        return true;
    }
    // A deadlock among row locks has undone the whole transaction, and the session would go on
    // in autocommit; a refused named lock (also 1213) or any other failed statement leaves it
    // open. The server tells which.
    static const char probe[] = "SELECT @@in_transaction";
    bool open = false;
    // Sent directly, as RaiseError is still at work on the first error. A reply without a readable
    // row leaves open false, and the transaction counts as ended.
    if (mysql_real_query(m_mysql, probe, sizeof probe - 1) == 0) {
        if (MYSQL_RES* res = mysql_store_result(m_mysql)) {
            const MYSQL_ROW row = mysql_fetch_row(res);
            open = row && row[0] && row[0][0] == '1';
            mysql_free_result(res);
        }
        if (open)
            return false;
    } else {
        // Unknown: whatever is left of it is ended.
        sendQuiet("ROLLBACK");
    }
    return true;
}

// Leaves by exception on every path. Callers rely on that: after a null handle or a failed call
// they go on without a return.
void TConnection::RaiseError(const QString& sql)
{
    // Code and message are read first, because the statements sent by transactionEnded() overwrite
    // them in the handle.
    const int code = m_mysql ? int(mysql_errno(m_mysql)) : CR_SERVER_GONE_ERROR;
    QString text =
        m_mysql ? QString::fromUtf8(mysql_error(m_mysql)) : QStringLiteral("Keine Verbindung zur Datenbank");
    const bool connectionLost = code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST;
    if (isLockConflict(code)) {
        ++m_lockConflicts;
        text = LockConflictMessage();
    }
    // The server is asked only while a transaction is running that is not yet known to be lost,
    // and not when the connection itself is gone.
    if (!connectionLost && m_mysql && m_transactionDepth > 0 && !m_transactionLost &&
        transactionEnded(code)) {
        // From here on checkTransaction() refuses the transaction's further statements with this
        // same code and message.
        m_transactionLost = true;
        m_lostError = code;
        m_lostMessage = isLockConflict(code)
                            ? text
                            : QStringLiteral("Die Transaktion wurde vom Datenbankserver beendet, es wurde "
                                             "nichts gespeichert: ") +
                                  text;
        text = m_lostMessage;
    }
    EDatabaseError err(text, code, sql);
    // The handler hears of the loss before the exception reaches the caller.
    if (connectionLost && OnConnectionLost)
        OnConnectionLost(err);
    throw err;
}

void TConnection::checkTransaction(const QString& sql) const
{
    // Once the server has ended the transaction, a further write would be saved on its own in
    // autocommit, leaving half of the work in the database.
    if (m_transactionLost && m_transactionDepth > 0 && !onlySessionState(sql))
        throw EDatabaseError(m_lostMessage, m_lostError, sql);
}

TLockWaitBound::TLockWaitBound(TConnection& Connection, int Seconds, TLockWait Wait)
    : m_conn(Connection), m_wait(Wait), m_previousBound(Connection.m_lockWaitBound[int(Wait)])
{
    // A bound that is already as tight stays in force: inside one of 5 seconds, a request for 10
    // changes nothing, while inside one of 10 a request for 5 goes on.
    if (Seconds <= 0 || (m_previousBound > 0 && m_previousBound <= Seconds))
        return;
    const qint64 previous =
        m_conn.SelectValue(QStringLiteral("SELECT @@SESSION.") + lockWaitVariable(Wait)).toLongLong();
    // A session that waits less already keeps its wait.
    if (previous > Seconds) {
        m_conn.ExecSQL(lockWaitStatement(Wait) + QString::number(Seconds));
        m_previous = previous;
    }
    // Noted even if the session's own wait was shorter, so that a nested bound that is no tighter
    // can return without asking the server.
    m_conn.m_lockWaitBound[int(Wait)] = Seconds;
}

TLockWaitBound::~TLockWaitBound()
{
    m_conn.m_lockWaitBound[int(m_wait)] = m_previousBound;
    // Only a constructor that changed the session's wait has stored a previous value to give back.
    if (m_previous < 0 || !m_conn.Connected())
        return;
    // An exception leaving a destructor would end the program.
    try {
        m_conn.ExecSQL(lockWaitStatement(m_wait) + QString::number(m_previous));
    } catch (...) {
        // A session lost meanwhile starts again with the server's wait.
    }
}

// Sends the statement and leaves its results unread; the caller has to fetch them before the
// session accepts another command.
void TConnection::Query(const QString& sql)
{
    detachStream();
    checkTransaction(sql);
    if (!m_mysql)
        RaiseError(sql);
    const QByteArray text = sql.toUtf8();
    // Created after the checks, so a refused statement triggers neither hook.
    StatementScope scope(*this);
    if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
        RaiseError(sql);
}

// Returns the result for the caller to free, or null for a statement that has none. With streaming
// the rows stay on the server's side until fetched, and the session is busy until they are read or
// freed; otherwise all rows are copied to the client at once.
MYSQL_RES* TConnection::QueryResult(const QString& sql, bool streaming)
{
    detachStream();
    checkTransaction(sql);
    if (!m_mysql)
        RaiseError(sql);
    const QByteArray text = sql.toUtf8();
    StatementScope scope(*this);
    if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
        RaiseError(sql);
    MYSQL_RES* res = streaming ? mysql_use_result(m_mysql) : mysql_store_result(m_mysql);
    // A null result is normal for an UPDATE, which has no columns. With columns announced it means
    // that fetching the rows failed.
    if (!res && mysql_field_count(m_mysql) != 0)
        RaiseError(sql);
    return res;
}

qint64 TConnection::ExecSQL(const QString& sql)
{
    // A statement that returns rows is allowed; they are discarded and the count is 0.
    if (MYSQL_RES* res = QueryResult(sql)) {
        mysql_free_result(res);
        return 0;
    }
    return qint64(mysql_affected_rows(m_mysql));
}

void TConnection::ExecScript(const QString& sql)
{
    detachStream();
    checkTransaction(sql);
    // Query() repeats these checks, but the option call below already needs a live handle with no
    // stream on it.
    if (!m_mysql)
        RaiseError(sql);
    mysql_set_server_option(m_mysql, MYSQL_OPTION_MULTI_STATEMENTS_ON);
    // Several statements in one text are accepted for this script only; the setting is taken back
    // on errors too.
    struct Off
    {
        MYSQL* m;
        ~Off() { mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_OFF); }
    } off{m_mysql};
    Query(sql);
    for (;;) {
        if (MYSQL_RES* res = mysql_store_result(m_mysql))
            mysql_free_result(res);
        // 0 means another result follows, a negative value that there are no more, a positive one
        // that a statement failed. Statements before the failed one have already run.
        const int next = mysql_next_result(m_mysql);
        if (next < 0)
            break;
        if (next > 0)
            RaiseError(sql);
    }
}

TSqlRows TConnection::Select(const QString& sql)
{
    MYSQL_RES* res = QueryResult(sql);
    TSqlRows out;
    if (!res)
        return out;
    const unsigned n = mysql_num_fields(res);
    MYSQL_FIELD* fields = mysql_fetch_fields(res);
    for (unsigned i = 0; i < n; ++i)
        out.Columns << QString::fromUtf8(fields[i].name);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // The lengths belong to the row just fetched. They are needed because binary values may
        // contain zero bytes.
        const unsigned long* lengths = mysql_fetch_lengths(res);
        QVariantList values;
        values.reserve(int(n));
        for (unsigned i = 0; i < n; ++i)
            values << ConvertValue(fields[i], row[i], lengths[i]);
        out.Rows << values;
    }
    mysql_free_result(res);
    // A compound statement (BEGIN NOT ATOMIC ... END) ends with its own status after the rows.
    while (mysql_more_results(m_mysql)) {
        if (mysql_next_result(m_mysql) > 0)
            RaiseError(sql);
        if (MYSQL_RES* more = mysql_store_result(m_mysql))
            mysql_free_result(more);
    }
    return out;
}

// No row and an SQL NULL both give an invalid QVariant, so the caller cannot tell them apart.
QVariant TConnection::SelectValue(const QString& sql)
{
    const TSqlRows rows = Select(sql);
    if (rows.Rows.isEmpty() || rows.Rows.first().isEmpty())
        return {};
    return rows.Rows.first().first();
}

quint64 TConnection::LastInsertId() const
{
    return m_mysql ? quint64(mysql_insert_id(m_mysql)) : 0;
}

unsigned long TConnection::ThreadId() const
{
    return m_mysql ? mysql_thread_id(m_mysql) : 0;
}

QString TConnection::Literal(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double: 0.1 is written as 0.1, without a
        // tail of rounding digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return QLatin1Char('\'') + value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QMetaType::QTime:
        return QLatin1Char('\'') + value.toTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('\'');
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const QString f = dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                           : QStringLiteral("yyyy-MM-dd HH:mm:ss");
        return QLatin1Char('\'') + dt.toString(f) + QLatin1Char('\'');
    }
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        // Bytes go out as a hexadecimal literal and need no escaping: 0x01 0xAB becomes X'01ab'.
        return b.isEmpty() ? QStringLiteral("''")
                           : QStringLiteral("X'") + QString::fromLatin1(b.toHex()) + QLatin1Char('\'');
    }
    default:
        break;
    }
    const QByteArray text = value.toString().toUtf8();
    // Each byte may turn into two, and the library adds a terminating zero.
    QByteArray out(text.size() * 2 + 1, Qt::Uninitialized);
    unsigned long n = 0;
    if (m_mysql) {
        // With a session the library escapes by that session's character set.
        n = mysql_real_escape_string(m_mysql, out.data(), text.constData(), (unsigned long)text.size());
    } else {
        // Without a session the same is done by hand: it's becomes it\'s. Going byte by byte is
        // sound in UTF-8, where no part of a multi-byte character equals one of these ASCII
        // characters.
        for (char c : text) {
            switch (c) {
            case '\0':
                out[n++] = '\\';
                out[n++] = '0';
                break;
            case '\n':
                out[n++] = '\\';
                out[n++] = 'n';
                break;
            case '\r':
                out[n++] = '\\';
                out[n++] = 'r';
                break;
            case '\x1a':
                out[n++] = '\\';
                out[n++] = 'Z';
                break;
            case '\\':
            case '\'':
            case '"':
                out[n++] = '\\';
                out[n++] = c;
                break;
            default:
                out[n++] = c;
            }
        }
    }
    out.truncate(qsizetype(n));
    return QLatin1Char('\'') + QString::fromUtf8(out) + QLatin1Char('\'');
}

QString TConnection::QuoteName(const QString& name)
{
    QString n = name;
    // A backtick inside the name is doubled, so it does not end the quoting: a`b becomes `a``b`.
    n.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + n + QLatin1Char('`');
}

QVariant TConnection::ConvertValue(const MYSQL_FIELD& field, const char* data, unsigned long length)
{
    // A null pointer is SQL NULL; an empty text arrives as a valid pointer with length 0.
    if (!data)
        return {};
    // Shares the row's memory without copying, so it must not outlive the row. The text and binary
    // cases below therefore build copies of their own.
    const QByteArray raw = QByteArray::fromRawData(data, qsizetype(length));
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR: {
        // Unsigned columns can exceed the signed 64-bit range and are converted separately.
        if (field.flags & UNSIGNED_FLAG)
            return QVariant(raw.toULongLong());
        qint64 v = 0;
        // A number of 19 digits is too long for ParseInteger and is read by toLongLong.
        return QVariant(qlonglong(ParseInteger(data, length, v) ? v : raw.toLongLong()));
    }
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: {
        double v = 0;
        return QVariant(ParseDecimal(data, length, v) ? v : raw.toDouble());
    }
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: {
        const QDate d = ParseDate(data, length);
        // A date that does not exist, the zero date included, reads as an empty value, like NULL.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: {
        const QDate d = ParseDate(data, length);
        // The time starts after the ten characters of the date and one separator.
        const QTime t = length > 11 ? ParseTime(data + 11, length - 11) : QTime();
        return d.isValid() && t.isValid() ? QVariant(QDateTime(d, t)) : QVariant();
    }
    case MYSQL_TYPE_TIME: {
        const QTime t = ParseTime(data, length);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case MYSQL_TYPE_BIT: {
        quint64 v = 0;
        // The bytes arrive with the highest first: 0x01 0x02 gives 1 * 256 + 2 = 258.
        for (char c : raw)
            v = (v << 8) | quint8(c);
        return QVariant(v);
    }
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        // Text and binary columns share these type codes; the character set number tells them
        // apart.
        if (field.charsetnr == 63) // binary
            return QVariant(QByteArray(data, qsizetype(length)));
        return QVariant(QString::fromUtf8(data, qsizetype(length)));
    default:
        return QVariant(QString::fromUtf8(data, qsizetype(length)));
    }
}

#pragma once

#include "ctapisim.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>

// The simulator libraries of the build (the complete one and one that lacks a function).
const char* CtApiSimLibraryPath();
const char* CtApiSimIncompletePath();

// The simulated terminal library, loaded into the test as the reader loads it, so both share
// its state: a slot folder of the test's own, card images written on the fly, the command log
// and a hook on every answer.
class SimTerminal
{
public:
    SimTerminal()
    {
        m_handle = dlopen(CtApiSimLibraryPath(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            ADD_FAILURE() << "simulator not loaded: " << dlerror();
        resolve(m_setDir, "qvsim_set_dir");
        resolve(m_insert, "qvsim_insert");
        resolve(m_pull, "qvsim_pull");
        resolve(m_setFilter, "qvsim_set_filter");
        resolve(m_log, "qvsim_log");
        resolve(m_clearLog, "qvsim_clear_log");
        m_setDir(QFile::encodeName(m_dir.filePath(QStringLiteral("slots"))).constData());
        m_setFilter(nullptr, nullptr);
        m_clearLog();
    }
    ~SimTerminal()
    {
        m_setFilter(nullptr, nullptr);
        m_setDir(nullptr);
        if (m_handle)
            dlclose(m_handle);
    }
    SimTerminal(const SimTerminal&) = delete;
    SimTerminal& operator=(const SimTerminal&) = delete;

    static QString Library() { return QString::fromUtf8(CtApiSimLibraryPath()); }

    // Writes a card image (and any side files) into the test folder; returns its path.
    QString Image(const QString& name, const QByteArray& text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    QString ReadImage(const QString& name) const
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    void Insert(unsigned short ctn, const QString& path)
    {
        EXPECT_EQ(m_insert(ctn, QFile::encodeName(path).constData()), 0);
    }
    void Pull(unsigned short ctn) { m_pull(ctn); }

    QString Log() const
    {
        const size_t n = m_log(nullptr, 0);
        QByteArray buffer(qsizetype(n + 1), '\0');
        m_log(buffer.data(), n + 1);
        return QString::fromLatin1(buffer.constData());
    }
    void ClearLog() { m_clearLog(); }

    // Every answer passes through the function until the hook is cleared.
    using Filter = std::function<void(unsigned short ctn, unsigned char dad, const unsigned char* cmd,
                                      unsigned short lenc, unsigned char* rsp, unsigned short* lenr,
                                      unsigned short room, signed char* result)>;
    void SetFilter(Filter filter)
    {
        m_filter = std::move(filter);
        m_setFilter(m_filter ? &SimTerminal::callFilter : nullptr, this);
    }

private:
    template <class F> void resolve(F& f, const char* name)
    {
        f = m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
        if (!f)
            ADD_FAILURE() << "simulator lacks " << name;
    }
    static void callFilter(void* context, unsigned short ctn, unsigned char dad, const unsigned char* cmd,
                           unsigned short lenc, unsigned char* rsp, unsigned short* lenr, unsigned short room,
                           signed char* result)
    {
        static_cast<SimTerminal*>(context)->m_filter(ctn, dad, cmd, lenc, rsp, lenr, room, result);
    }

    QTemporaryDir m_dir;
    void* m_handle = nullptr;
    void (*m_setDir)(const char*) = nullptr;
    int (*m_insert)(unsigned short, const char*) = nullptr;
    void (*m_pull)(unsigned short) = nullptr;
    void (*m_setFilter)(qvsim_filter, void*) = nullptr;
    size_t (*m_log)(char*, size_t) = nullptr;
    void (*m_clearLog)() = nullptr;
    Filter m_filter;
};

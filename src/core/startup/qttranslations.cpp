#include "core/startup/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

std::unique_ptr<QTranslator> InstallQtTranslations(const QString& Folder)
{
    if (!QCoreApplication::instance())
        return nullptr;
    const QString folder = Folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : Folder;
    auto translator = std::make_unique<QTranslator>();
    // "qt_de" names the catalogues of the Qt modules (qtbase_de, ...) and loads them with it.
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qt"),
                          QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

// Attaching the module to the process and detaching it: the dynamic loader constructs this
// file's one static object when it maps the library and destroys it when it unmaps it. Attach
// loads the language file that sits beside the library for the current locale; detach releases
// it. Registering the module in the host's list of loaded modules is the loader's job (QLibrary).
#include "languageresources.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace {

QString libraryDirectory()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&libraryDirectory), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

struct ModuleAttachment
{
    ModuleAttachment()
    {
        const QString directory = libraryDirectory();
        if (!directory.isEmpty()) {
            Package::LanguageResources::instance().load(
                directory, Package::LanguageResources::currentLocale());
        }
    }
    ~ModuleAttachment() { Package::LanguageResources::instance().release(); }
    ModuleAttachment(const ModuleAttachment&) = delete;
    ModuleAttachment& operator=(const ModuleAttachment&) = delete;
};

const ModuleAttachment g_attachment;

} // namespace

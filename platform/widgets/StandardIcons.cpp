/*
 * Looks up the program's images in the compiled-in icon resource. namedIcon builds an icon from
 * ":/icons/<name>.png" and adds a "-24" file as a larger size when one exists. standardIcon maps
 * the StdImage numbers to those names. The resource is registered on the first namedIcon call, so
 * standardIcon reaches it through namedIcon.
 */
#include "platform/widgets/StandardIcons.h"

#include <QFile>
#include <QHash>

static void initIconResources()
{
    Q_INIT_RESOURCE(kv_icons);
}

namespace kv
{

QIcon namedIcon(const QString &name)
{
    static bool loaded = false;
    if (!loaded) {
        initIconResources();
        loaded = true;
    }
    const QString path = QStringLiteral(":/icons/%1.png").arg(name);
    // A name without its 16-pixel file gives a null icon, even when a -24 file exists.
    if (!QFile::exists(path))
        return {};
    QIcon icon(path);
    const QString large = QStringLiteral(":/icons/%1-24.png").arg(name);
    if (QFile::exists(large))
        icon.addFile(large);
    return icon;
}

QIcon standardIcon(int index)
{
    static const QHash<int, QString> names = {
        {ImgNew, QStringLiteral("new")},         {ImgEdit, QStringLiteral("edit")},
        {ImgDelete, QStringLiteral("delete")},   {ImgPrint, QStringLiteral("print")},
        {ImgClose, QStringLiteral("close")},     {ImgClearFilter, QStringLiteral("clearfilter")},
        {ImgStretch, QStringLiteral("stretch")}, {ImgView, QStringLiteral("view")},
        {ImgAccept, QStringLiteral("accept")},   {ImgOpen, QStringLiteral("open")},
        {ImgPaste, QStringLiteral("paste")},     {ImgCancel, QStringLiteral("cancel")},
        {ImgMail, QStringLiteral("mail")},       {ImgWeb, QStringLiteral("web")},
        {ImgCharts, QStringLiteral("charts")},
    };
    // Numbers without an entry, such as 13, give a null icon.
    const auto it = names.constFind(index);
    return it == names.cend() ? QIcon() : namedIcon(it.value());
}

} // namespace kv

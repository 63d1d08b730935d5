/*
 * Finds a text by walking the table and fills in only the first "%s"; a text without one comes
 * back as it stands.
 */
#include "Source/Installer/installer_texts.h"

namespace installer {

qor::STRING installerText(int id)
{
    for (const InstallerText& each : installerTexts)
        if (each.id == id)
            return qor::STRING(each.text);
    return qor::STRING();
}

qor::STRING installerText(int id, const qor::STRING& argument)
{
    qor::STRING text = installerText(id);
    const int at = text.searchText("%s");
    if (at >= 0)
        text.replaceRange(at, 2, argument.getText());
    return text;
}

} // namespace installer

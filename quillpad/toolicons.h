// The pictures of the tool bar buttons, one SVG per command name, built into
// the program (":/icons/*.svg").
#pragma once

#include <QIcon>
#include <QString>

// The resource path of the picture of tool bar name, or "" for a name that
// is not a tool bar command (the space entry included).
QString toolBarIconPath(const QString &name);
// Its picture (null icon for "").
QIcon toolBarIcon(const QString &name);

#pragma once

#include <QString>
#include <QStringList>

// Pseudo-terminals that programs offer as serial ports (the board simulator,
// for one) are published as symlinks in the user's own runtime directory, which
// no other user can write to. The setup dialog lists them by their full path,
// which the port opens as a device path.

// <the user's runtime directory>/varnel-ports, looked up once and quietly;
// empty when there is no folder only this user can reach.
QString VirtualPortDir();

// Creates VirtualPortDir() (mode 0700) if it is missing; returns it, or an
// empty string when it cannot be made.
QString MakeVirtualPortDir();

// The symlinks in dir whose target exists and is a character device, as full
// paths. Links left behind by a program that has ended point at nothing and
// are not listed.
QStringList VirtualPorts(const QString &dir = VirtualPortDir());

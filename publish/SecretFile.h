#pragma once

#include <QByteArray>
#include <QString>

// A secret read from a file (the broker's password), never from the command
// line. The file must be a regular file that neither its group nor others may
// read; the text is its content without a final line end. An empty file
// means no password (the service template always passes one).
struct SecretFile {
    enum class Problem { None, CannotOpen, NotRegular, ReadableByOthers };
    Problem problem = Problem::None;
    int error = 0;      // errno with CannotOpen
    unsigned mode = 0;  // the permission bits with ReadableByOthers
    QByteArray secret;
};

SecretFile ReadSecretFile(const QString &path);

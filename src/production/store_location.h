#pragma once

#include <QString>

// Where the unit record lives: an SQLite file, or a PostgreSQL database
// named by a URL: postgresql://user[:password]@host[:port]/dbname, or with
// the server's Unix socket folder as postgresql://user@/dbname?host=/run/postgresql.
struct StoreLocation {
    bool postgres = false;
    QString file;  // SQLite
    QString user;
    QString password;
    QString host;  // a name, an address, or a socket folder
    int port = -1;
    QString database;

    // False with a one-line reason when text is a URL that does not parse.
    static bool Parse(const QString& text, StoreLocation* location, QString* error);
    // The location as messages and the spool name it: never the password.
    QString Describe() const;
};

#pragma once

#include <QString>

// The one set of rules for the logins an address may carry, for everything
// that logs, shows or keeps addresses: a user part ("user:password@"), a
// provider's stream path (/live|movie|series|timeshift/USER/PASSWORD/…),
// query items that name a user, a password, a token, a key or a signature,
// and an Authorization or Cookie header after "|" (the header part of
// CorePlayerAddress). Files and local paths carry none.
namespace AddressLogin {

enum class Form {
    // For a log line: the headers left out, a user part as "***@".
    Log,
    // For showing and editing: the headers kept (the login ones as "***"),
    // a user part as "***:***@"; an address without a login comes back as
    // it was given.
    Display,
};

// The text with every login in it replaced by "***". An address too broken
// to be read becomes "SCHEME://***".
QString masked(const QString& text, Form form);

// Whether the text carries a login (masking it would change it): such an
// address is used but never kept in a file.
bool carried(const QString& text);

} // namespace AddressLogin

/*
 * Builds the translated wording for unavailable features; both texts share the translation context
 * "NotAvailable".
 */
#include "notavailable.h"

#include <QCoreApplication>

QString notAvailableText()
{
    return QCoreApplication::translate("NotAvailable", "Not available in this version");
}

QString notAvailableName(const QString& name)
{
    return QCoreApplication::translate("NotAvailable", "%1 (not available)").arg(name);
}

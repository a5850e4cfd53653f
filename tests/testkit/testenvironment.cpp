/*
 * Reads both variables afresh on every call; CI counts in any letter case.
 */
#include "testenvironment.h"

namespace TestEnvironment {

bool strict()
{
    const QString ci = qEnvironmentVariable("CI").toLower();
    return qEnvironmentVariableIntValue("ZENTAVO_TEST_STRICT") == 1 || ci == QLatin1String("true")
        || ci == QLatin1String("1");
}

} // namespace TestEnvironment

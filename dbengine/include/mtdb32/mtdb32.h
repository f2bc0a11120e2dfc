// The database class library: engine user, database, cursors, field values.
#ifndef MTDB32_MTDB32_H_
#define MTDB32_MTDB32_H_

#include "mtdb32/BdeDatabase.h"
#include "mtdb32/BdeEngineUser.h"
#include "mtdb32/BdeFieldValue.h"
#include "mtdb32/BdeTable.h"

#endif  // MTDB32_MTDB32_H_

// The mapping-profile library: model, file, statements and query access.
#pragma once

#include "mtprof32/Archive.h"
#include "mtprof32/ContExp.h"
#include "mtprof32/ContainerArray.h"
#include "mtprof32/DataManager.h"
#include "mtprof32/JoinExp.h"
#include "mtprof32/Object.h"
#include "mtprof32/PropExp.h"
#include "mtprof32/QueryAccess.h"
#include "mtprof32/RecordArray.h"

/*
 * Finds a class description by its exact name in a fixed table and creates objects through the
 * factory function it holds. An unlisted name and a description without a factory both give null.
 */
#include "mtprof32/Object.h"

#include "mtprof32/ContExp.h"
#include "mtprof32/DataManager.h"
#include "mtprof32/JoinExp.h"
#include "mtprof32/PropExp.h"

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
    // A class that is not entered here cannot be found by name.
    static const CRuntimeClass* const kClasses[] = {
        &CDataManager::classCDataManager,
        &CPropExp::classCPropExp,
        &CJoinExp::classCJoinExp,
        &CContExp::classCContExp,
    };
    for (const CRuntimeClass* runtimeClass : kClasses) {
        if (name == runtimeClass->m_lpszClassName) {
            return runtimeClass;
        }
    }
    return nullptr;
}

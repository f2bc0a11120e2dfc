// The resources of the database login dialog: dialog template 129.
#pragma once

#include "resources/resources.h"

inline constexpr int IDD_BDE_LOGIN = 129;
inline constexpr int IDC_LOGIN_USER_NAME = 1000;
inline constexpr int IDC_LOGIN_DATABASE = 1001;
inline constexpr int IDC_LOGIN_USER_PASSWORD = 1007;

// The library's own module, holding template 129. Built on first use and
// immutable afterwards.
const res::ResourceModule& BdeLoginResources();

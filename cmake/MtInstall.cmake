# Versions of the shared libraries and the installed tree.
#
# `cmake --install` lays out an FHS tree under the prefix:
#   bin/                         the programs (RUNPATH $ORIGIN/../lib/marrowby)
#   lib/marrowby/                the shared libraries and the provider module
#                                (RUNPATH $ORIGIN), the service registry
#   share/marrowby/              the sample database, its script, its engine
#                                configuration and its mapping profile
#   share/man/man1/              mtab.1
#   share/applications/, share/icons/hicolor/*/apps/
#                                the administrator's desktop entry and icon
# Included last from the top-level CMakeLists, once every target exists.
include(GNUInstallDirs)

set(MT_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/marrowby)
set(MT_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/marrowby)

# Every shared library carries a versioned SONAME (libmtdb32.so.0); the
# programs and the provider link against that name. The libraries are built
# with their installed RUNPATH ($ORIGIN: they all lie in one folder in both
# trees): a build-tree RUNPATH that install edits in place gets a trailing
# ':', an empty entry the loader reads as the working folder, and the MAPI
# subsystem's dlopen of a bare module name would then search it.
set(_mt_libraries mtengine mtmapi mtdb32 mtprof32 mtui mtuirenderer)
set(_mt_installed_libraries)
foreach(lib ${_mt_libraries})
  if(TARGET ${lib})
    set_target_properties(${lib} PROPERTIES
      VERSION ${PROJECT_VERSION}.0
      SOVERSION ${PROJECT_VERSION_MAJOR}
      INSTALL_RPATH "$ORIGIN"
      BUILD_WITH_INSTALL_RPATH ON)
    list(APPEND _mt_installed_libraries ${lib})
  endif()
endforeach()
install(TARGETS ${_mt_installed_libraries}
  LIBRARY DESTINATION ${MT_INSTALL_LIBDIR} NAMELINK_SKIP)

set(_mt_programs)
foreach(program mtab mtaddrbook MTAdmin mtsql)
  if(TARGET ${program})
    # The second entry finds the libraries in the build tree (bin/../lib),
    # for the same reason as above.
    set_target_properties(${program} PROPERTIES
      INSTALL_RPATH "$ORIGIN/../${MT_INSTALL_LIBDIR};$ORIGIN/../lib"
      BUILD_WITH_INSTALL_RPATH ON)
    list(APPEND _mt_programs ${program})
  endif()
endforeach()
install(TARGETS ${_mt_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The provider module and its registry. The registry names the module
# without a folder; the subsystem finds it beside the registry.
if(TARGET mtadbk32)
  set_target_properties(mtadbk32 PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS mtadbk32 LIBRARY DESTINATION ${MT_INSTALL_LIBDIR})
  install(FILES ${CMAKE_BINARY_DIR}/lib/services.inf DESTINATION ${MT_INSTALL_LIBDIR})
endif()

# The sample: the database is built from its script, the mapping profile by
# the sample generator.
install(FILES
  ${CMAKE_SOURCE_DIR}/samples/staff.sql
  ${CMAKE_BINARY_DIR}/samples/staff.db
  ${CMAKE_BINARY_DIR}/samples/engine.ini
  DESTINATION ${MT_INSTALL_DATADIR})
if(TARGET sample_profile)
  install(FILES ${CMAKE_BINARY_DIR}/samples/staff.mtp DESTINATION ${MT_INSTALL_DATADIR})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/tools/mtab/mtab.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET MTAdmin)
  install(FILES ${CMAKE_SOURCE_DIR}/admin/res/MTAdmin.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32)
    install(FILES ${CMAKE_SOURCE_DIR}/admin/res/icon130_${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME marrowby-mtadmin.png)
  endforeach()
endif()

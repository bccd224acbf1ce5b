// Shared set-up of the configuration library's tests: a fresh machine with registry helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "config_exports.h"
#include "config_state.h"
#include "fresh_machine.h"
#include "plat/testing.h"
#include "plat/win32.h"

namespace cfgtest {

class ConfigTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    cfg::State() = cfg::STATE{};
  }

  // Writes a REG_SZ value (with its NUL) under HKEY_LOCAL_MACHINE of a connected machine.
  static void SetText(HKEY machine, const std::string& key, const char* name, const std::string& text,
                      DWORD options = REG_OPTION_NON_VOLATILE) {
    HKEY hk;
    DWORD disposition;
    ASSERT_EQ(RegCreateKeyExA(machine, key.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &hk, &disposition),
              ERROR_SUCCESS)
        << key;
    ASSERT_EQ(RegSetValueExA(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(hk);
  }
  static void SetReal(const std::string& sub, const char* name, const std::string& text) {
    SetText(HKEY_LOCAL_MACHINE, std::string(CFG_REAL_KEY) + "\\" + sub, name, text);
  }

  // Reads a value as raw text; "<missing>" when it is not there.
  static std::string GetText(HKEY machine, const std::string& key, const char* name) {
    HKEY hk;
    if (RegOpenKeyExA(machine, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return "<missing>";
    char data[2048];
    DWORD size = sizeof data;
    DWORD type = 0;
    LONG rc = RegQueryValueExA(hk, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
    RegCloseKey(hk);
    if (rc != ERROR_SUCCESS) return "<missing>";
    return std::string(data, strnlen(data, size));
  }
  static std::string GetReal(const std::string& sub, const char* name) {
    return GetText(HKEY_LOCAL_MACHINE, std::string(CFG_REAL_KEY) + "\\" + sub, name);
  }
  static std::string GetScratch(const std::string& sub, const char* name) {
    return GetText(HKEY_LOCAL_MACHINE, std::string(CFG_SCRATCH_KEY) + "\\" + sub, name);
  }
  static bool KeyExists(HKEY machine, const std::string& key) {
    HKEY hk;
    if (RegOpenKeyExA(machine, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return false;
    RegCloseKey(hk);
    return true;
  }

  // Runs a step as another computer of this machine, which makes that computer's registry
  // known to the network.
  static void AsComputer(const char* name, const std::function<void()>& step) {
    setenv("PLATFORM_COMPUTERNAME", name, 1);
    plat::ResetMachineForTests();
    step();
    unsetenv("PLATFORM_COMPUTERNAME");
    plat::ResetMachineForTests();
  }

  static std::string OwnName() {
    char name[64];
    DWORD size = sizeof name;
    EXPECT_TRUE(GetComputerNameA(name, &size));
    return name;
  }
};

}  // namespace cfgtest

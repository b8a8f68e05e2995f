// The account table: fixed slots, changed by other threads under the tables' lock.
#include <cstring>

#include "ftp_internal.h"

namespace Shared {
namespace Platform {

namespace {

// Keeps the accounts in an array whose index plus one is the account's id, so 0 is free to mean no
// account. An empty name marks a free slot. The lookups copy values out under the tables' lock, so
// a caller never holds a pointer into a slot that another thread may clear.
FtpAccount accounts[ftpMaxAccounts];

// strncpy leaves the end open when the source fills the space, hence the terminator set by hand. A
// null source copies as empty text.
void copyBounded(char *to, const char *from, std::size_t capacity) {
  std::strncpy(to, from != nullptr ? from : "", capacity - 1);
  to[capacity - 1] = '\0';
}

// The caller must hold the tables' lock for as long as it uses the returned pointer.
FtpAccount *accountOf(int id) {
  if (id < 1 || id > ftpMaxAccounts || accounts[id - 1].name[0] == '\0') return nullptr;
  return &accounts[id - 1];
}

}  // namespace

Mutex *ftpTablesLock() {
  // Never destroyed: a server that a singleton still owns at exit stops its service from the
  // static destructors, and may come after this lock's own would have run.
  static Mutex *const lock = new Mutex(KORVANE_MUTEX_OWNER_ID);
  return lock;
}

int ftpFindAccountId(const char *name) {
  if (name == nullptr || name[0] == '\0') return 0;
  ScopedMutexLock lock(ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  for (int i = 0; i < ftpMaxAccounts; ++i) {
    if (accounts[i].name[0] != '\0' && std::strncmp(accounts[i].name, name, ftpMaxNameLen) == 0)
      return i + 1;
  }
  return 0;
}

int ftpAddAccount(const char *name, const char *password, const char *root, int rights) {
  if (name == nullptr || name[0] == '\0' || root == nullptr) return -1;
  // A root that does not fit would be cut to another folder.
  if (std::strlen(root) >= static_cast<std::size_t>(ftpMaxPathLen)) return -1;
  ScopedMutexLock lock(ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  // Replaces an account of the same name, and frees its slot first, so replacing works in a full
  // table too. The lock is taken again inside this call, so the mutex must let its owner re-enter.
  ftpRemoveAccount(name);
  for (FtpAccount &account : accounts) {
    if (account.name[0] != '\0') continue;
    copyBounded(account.name, name, sizeof(account.name));
    copyBounded(account.password, password, sizeof(account.password));
    copyBounded(account.ftpRoot, root, sizeof(account.ftpRoot));
    account.ftpRootLen = static_cast<int>(std::strlen(root));
    account.accRights = rights;
    return 0;
  }
  return -1;
}

int ftpRemoveAccount(const char *name) {
  ScopedMutexLock lock(ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  const int id = ftpFindAccountId(name);
  if (id == 0) return -1;
  // Zeroing empties the name, which is what frees the slot.
  std::memset(&accounts[id - 1], 0, sizeof(FtpAccount));
  return 0;
}

bool ftpAccountName(int id, char *out) {
  ScopedMutexLock lock(ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  const FtpAccount *account = accountOf(id);
  if (account == nullptr) return false;
  copyBounded(out, account->name, ftpMaxNameLen + 1);
  return true;
}

bool ftpPasswordMatches(int id, const char *password) {
  ScopedMutexLock lock(ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  const FtpAccount *account = accountOf(id);
  if (account == nullptr) return false;
  // An account stored with an empty password accepts whatever is given.
  return account->password[0] == '\0' ||
         std::strncmp(account->password, password != nullptr ? password : "", ftpMaxNameLen) == 0;
}

bool ftpHasRights(int id, int rights) {
  ScopedMutexLock lock(ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  const FtpAccount *account = accountOf(id);
  // All the asked bits must be present: with 5 stored, asking 4 passes and asking 6 fails, as 5 &
  // 6 is 4. Asking 0 passes for an existing account.
  return account != nullptr && (account->accRights & rights) == rights;
}

// out must hold ftpMaxPathLen bytes; it is left untouched when -1 is returned.
int ftpAccountRoot(int id, char *out) {
  ScopedMutexLock lock(ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  const FtpAccount *account = accountOf(id);
  if (account == nullptr) return -1;
  copyBounded(out, account->ftpRoot, ftpMaxPathLen);
  return account->ftpRootLen;
}

}  // namespace Platform
}  // namespace Shared

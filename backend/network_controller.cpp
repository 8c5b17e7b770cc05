/*
 * Signs accounts up, in and out, copies the local profile to and from the database, and holds the
 * helpers that room writes share. The account flows hand the backend's user to the profile
 * manager, and SignedInAccountId reads it back from there, so a profile push or pull fails while
 * no user is held. A room write starts with StartRoomWrite, edits the record through ChangeRoom
 * where the local copy must change, and writes below RoomReference. Refusals travel as tasks that
 * have already failed, and awaiting one ends the flow unless it goes through Try.
 */
#include "backend/network_controller.h"

#include "app/profile_manager.h"
#include "records/current_room.h"
#include "records/record_json.h"
#include "backend/room_code.h"
#include "backend/share_text.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/platform.h"

namespace vesk {

// Keeps references and a pointer without owning them, so all four arguments must outlive the
// controller. ShareText starts with the default text and is therefore usable before
// GetShareRoomText has succeeded.
NetworkController::NetworkController(engine::Platform& platform,
                                     backend_client::BackendClient& backend, CurrentRoom& room,
                                     ProfileManager& profiles)
    : _profileManager(&profiles),
      ShareText(DefaultShareText(kDefaultDownloadSite)),
      platform_(platform),
      backend_(backend),
      room_(room) {}

void NetworkController::Init() {}

// The cached root has no lock, so first calls must not overlap. The returned reference points into
// the controller.
const backend_client::DatabaseReference& NetworkController::DBReference() {
  if (!_dbReference) _dbReference = backend_.Root();
  return *_dbReference;
}

CurrentRoom& NetworkController::RoomData() const {
  return room_;
}

// Copy, change and swap are separate steps, so two overlapping calls would lose one change; the
// room flows move to the main thread before calling this. Snapshots handed out earlier keep the
// old record.
RoomSnapshot NetworkController::ChangeRoom(const std::function<void(RoomModel&)>& change) {
  auto room = std::make_shared<RoomModel>(*RoomData().Get());
  change(*room);
  RoomData().Set(room);
  return room;
}

engine::Log& NetworkController::Log() const {
  return platform_.Log();
}

backend_client::DatabaseReference NetworkController::RoomReference(const std::string& code) {
  return DBReference().Child("gameRooms").Child(code);
}

Task<std::string> NetworkController::SignedInAccountId() const {
  if (auto user = _profileManager->signedInUser()) return Task<std::string>::FromValue(user->uid);
  return Task<std::string>::FromFailure(Failure{"No account is signed in."});
}

// The name becomes a path segment in RoomReference, so anything but a room code is stopped here,
// before a path is built.
Task<std::string> NetworkController::CheckedRoomCode(const std::string& roomName) const {
  if (IsRoomCode(roomName)) return Task<std::string>::FromValue(roomName);
  Log().Error("Refused a room operation on \"" + roomName + "\", which is not a room code.");
  return Task<std::string>::FromFailure(Failure{"\"" + roomName + "\" is not a room code."});
}

// The code is checked before the account, so a bad code is what gets reported when both are wrong.
// Without needsAccount the accountId stays empty and must not be used as a key.
Task<NetworkController::RoomWrite> NetworkController::StartRoomWrite(const std::string& roomName,
                                                                     bool needsAccount) const {
  const Task<std::string> code = CheckedRoomCode(roomName);
  if (code.Failed()) return Task<RoomWrite>::FromFailure(code.Error());
  if (!needsAccount) return Task<RoomWrite>::FromValue(RoomWrite{code.Value(), {}});
  const Task<std::string> account = SignedInAccountId();
  if (account.Failed()) return Task<RoomWrite>::FromFailure(account.Error());
  return Task<RoomWrite>::FromValue(RoomWrite{code.Value(), account.Value()});
}

void NetworkController::CallBackAfter(const Task<void>& write, RoomResultCallback callback) {
  if (!callback) return;
  // The room is fetched when the write ends, not when the handler is added, so the callback may
  // see changes made in between. A failed write is silent here; the caller learns of it by
  // awaiting the same task.
  write.OnDone([&room = RoomData(), callback = std::move(callback)](const Task<void>& done) {
    if (done.Succeeded()) callback(true, room.Get());
  });
}

Task<void> NetworkController::SignUpUser(std::string email, std::string password) {
  Task<backend_client::User> creation =
      backend_.CreateUserWithEmailAndPassword(std::move(email), std::move(password));
  Task<backend_client::User> created = co_await Try(creation);
  if (created.Failed()) {
    Task<void> failure = Task<void>::FromFailure(
        created.Error().cancelled ? Failure{"The account creation was cancelled."}
                                  : created.Error());
    // Awaiting the failed task ends the flow, which is why created.Value() below is reached only
    // after a success.
    co_await failure;
  }
  const backend_client::User& user = created.Value();
  _profileManager->SetSignedInUser(user);
  Log().Info("Account created: " + user.displayName + " (" + user.uid + ")");
}

Task<void> NetworkController::SignInUser(std::string email, std::string password) {
  Task<backend_client::User> signIn =
      backend_.SignInWithEmailAndPassword(std::move(email), std::move(password));
  Task<backend_client::User> signedIn = co_await Try(signIn);
  // Returns as a success before the profile manager is touched. Other failures end the flow at the
  // await below.
  if (signedIn.Failed() && signedIn.Error().cancelled) co_return;
  const backend_client::User& user = co_await signedIn;
  _profileManager->SetSignedInUser(user);
  _profileManager->MainProfile().Username = user.displayName;
  Log().Info("User signed in successfully: " + user.displayName + " (" + user.uid + ")");
}

Task<void> NetworkController::ForgotPassword(std::string email) {
  Task<void> request = backend_.SendPasswordResetEmail(std::move(email));
  Task<void> sent = co_await Try(request);
  if (sent.Failed() && !sent.Error().cancelled) co_await sent;
}

void NetworkController::SignOutUser() {
  // Taken before the sign-out clears the user, as the log line still needs the uid.
  const auto user = _profileManager->signedInUser();
  backend_.SignOut();
  _profileManager->SetSignedInUser(std::nullopt);
  if (user) Log().Info("User signed out: " + user->uid);
}

Task<void> NetworkController::PushEntireUserProfile() {
  Task<std::string> account = SignedInAccountId();
  const std::string accountId = co_await account;
  Task<void> write = DBReference()
                         .Child("usersdata")
                         .Child(accountId)
                         .SetRawJsonValue(JsonText(_profileManager->MainProfile()));
  co_await write;
}

Task<void> NetworkController::PullEntireUserProfile() {
  Task<std::string> account = SignedInAccountId();
  const std::string accountId = co_await account;
  Task<backend_client::Snapshot> read =
      DBReference().Child("usersdata").Child(accountId).GetValue();
  const backend_client::Snapshot& stored = co_await read;
  if (!stored.exists) {
    // An account whose registration push failed has no record; it keeps the
    // local profile rather than being locked out.
    Log().Warning("No profile record for account " + accountId + "; the local profile stays.");
    co_return;
  }
  // Nothing but registration writes the record, so a field that does not
  // read is read as its default rather than failing every later login.
  std::vector<std::string> problems;
  userProfile profile = UserProfileFromJson(stored.RawJson(), problems);
  for (const std::string& problem : problems) {
    Log().Warning("The profile of account " + accountId + " reads with defaults: " + problem + ".");
  }
  // Replaces the whole profile, including the Username that SignInUser set. It comes after the
  // parse, so the early return for a missing record leaves the local profile untouched.
  _profileManager->MainProfile() = std::move(profile);
}

}  // namespace vesk

// The Linux executable is fully static: no program interpreter, no library to load, so it
// runs alone in an empty root; names resolve without the C library's NSS modules (c-ares
// reads /etc/hosts and the DNS servers itself), and HTTPS trusts the authorities found at
// run time, since no certificate bundle is compiled into its libcurl.
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/corvan_server.hpp"
#include "support/qel_process.hpp"
#include "support/scratch_dir.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;

// The sanitizer runtime needs the shared C library: that build is dynamic on purpose.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kStatic = false;
#else
constexpr bool kStatic = true;
#endif

// The program headers' types of an ELF64 executable; empty when the file is no such thing.
std::vector<Elf64_Word> programHeaderTypes(const std::string& path) {
  auto bytes = platform::readFile(path);
  if (!bytes || bytes->size() < sizeof(Elf64_Ehdr)) return {};
  Elf64_Ehdr header;
  std::memcpy(&header, bytes->data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
  std::vector<Elf64_Word> types;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    size_t offset = header.e_phoff + i * header.e_phentsize;
    if (offset + sizeof(Elf64_Phdr) > bytes->size()) return {};
    Elf64_Phdr program;
    std::memcpy(&program, bytes->data() + offset, sizeof program);
    types.push_back(program.p_type);
  }
  return types;
}

TEST(StaticExecutable, HasNoProgramInterpreterAndNoLibraries) {
  if (!kStatic) GTEST_SKIP() << "the sanitizer build links the C library dynamically";
  std::vector<Elf64_Word> types = programHeaderTypes(QEL_BINARY);
  ASSERT_FALSE(types.empty()) << QEL_BINARY << " is no ELF64 executable";
  EXPECT_THAT(types, ::testing::Not(::testing::Contains(Elf64_Word{PT_INTERP})));
  EXPECT_THAT(types, ::testing::Not(::testing::Contains(Elf64_Word{PT_DYNAMIC})));
  ProcessResult ldd = runProgram("/usr/bin/ldd", {QEL_BINARY}, {"PATH=/usr/bin:/bin", "LC_ALL=C"});
  EXPECT_THAT(ldd.out + ldd.err, HasSubstr("not a dynamic executable")) << ldd;
}

TEST(StaticExecutable, RunsAloneInAnEmptyRoot) {
  if (!kStatic) GTEST_SKIP() << "the sanitizer build links the C library dynamically";
  if (::geteuid() != 0) GTEST_SKIP() << "chroot needs the superuser; run the suite as root to check this";
  testsupport::ScratchDir root;
  std::filesystem::copy_file(QEL_BINARY, root.join("qel"));
  std::filesystem::create_directory(root.join("proc"));
  // No configuration, no git, no /etc, no /lib: only the executable, asked for something
  // that needs none of them, and /proc (where it finds its own path), mounted in a mount
  // namespace of its own so that the mount ends with the run.
  const std::string script = "mount -t proc proc \"$1/proc\" && exec /usr/sbin/chroot \"$1\" /qel version --help";
  ProcessResult help = runProgram("/usr/bin/unshare", {"--mount", "--fork", "/bin/sh", "-c", script, "sh", root.path()},
                                  {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", "HOME=/"});
  EXPECT_EQ(help.status, 0) << help;
  EXPECT_THAT(help.out, HasSubstr("Usage:")) << help;
}

nlohmann::json serverState() {
  return {{"accounts", {{{"uid", "alice"}, {"password", "pw-alice"}, {"token", "tok-alice"}}}}};
}

ProcessResult login(const QelSandbox& sandbox, const std::string& url, const std::vector<std::string>& env = {}) {
  return sandbox.run("qel", {"login", "--host", url, "-u", "alice", "-p", "tok-alice", "--api-version", "v1"},
                     {.env = env});
}

TEST(StaticExecutable, ResolvesANameFromTheHostsFile) {
  CorvanServer server(serverState());
  QelSandbox sandbox;
  ProcessResult result = login(sandbox, "http://localhost:" + server.portText());
  EXPECT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.out, HasSubstr("saved remote localhost:" + server.portText())) << result;
  ASSERT_FALSE(server.requests().empty());
  EXPECT_EQ(server.requests().back()["path"], "/api/v1/user");
}

TEST(StaticExecutable, AnUnknownNameFailsWithAClearError) {
  QelSandbox sandbox;
  // .invalid never resolves; one short try keeps a machine without DNS from waiting long.
  ProcessResult result = login(sandbox, "http://no-such-host.invalid", {"RES_OPTIONS=timeout:2 attempts:1"});
  EXPECT_NE(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr("no-such-host.invalid")) << result;
  EXPECT_THAT(result.err, HasSubstr("its name could not be resolved")) << result;
  EXPECT_FALSE(platform::exists(sandbox.configPath()) &&
               platform::readFile(sandbox.configPath()).value_or("").find("no-such-host") != std::string::npos);
}

TEST(StaticExecutable, SpeaksHttpsTrustingTheNamedAuthorityAndNothingElse) {
  CorvanServer server(serverState(), {.tls = true});
  QelSandbox sandbox;
  ProcessResult trusted = login(sandbox, server.baseUrl(), {"SSL_CERT_FILE=" + server.caFile()});
  EXPECT_EQ(trusted.status, 0) << trusted;
  // The throwaway authority is in no system bundle: found at run time, the system's
  // authorities refuse the server's certificate.
  ProcessResult untrusted = login(sandbox, server.baseUrl());
  EXPECT_NE(untrusted.status, 0) << untrusted;
  EXPECT_THAT(untrusted.err, HasSubstr("its TLS certificate could not be verified")) << untrusted;
}

}  // namespace
}  // namespace qel::testing

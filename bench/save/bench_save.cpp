// Saving and loading the population table: 52 persons with full like tables (51
// entries each) and 520 persons (519 each, about 270,000 like entries).
//
//   bench_save --benchmark_filter=520      (peak memory: run under /usr/bin/time -v)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/random.h"
#include "engine/platform/platform.h"
#include "game/core/npc_data.h"
#include "game/core/save_data.h"

namespace {

std::vector<NpcData> Population(int n) {
  bw::Random::Seed(42);
  std::vector<NpcData> persons(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    NpcData& p = persons[static_cast<size_t>(i)];
    p.pid = i + 1;
    p.name = "生徒" + std::to_string(i + 1) + "号";
    p.nameEng = "Student " + std::to_string(i + 1);
    p.sex = i % 2 ? NpcData::Sex::FEMALE : NpcData::Sex::MALE;
    p.hp = 100;
    p.money = bw::Random::Range(0, 5000);
    p.mental = bw::Random::Range(0.0f, 100.0f);
    p.stress = bw::Random::Range(0.0f, 100.0f);
    p.repute = bw::Random::Range(-100.0f, 100.0f);
    p.energy = bw::Random::Range(0.0f, 100.0f);
    p.toilet = bw::Random::Range(0.0f, 200.0f);
    p.hungry = bw::Random::Range(0.0f, 200.0f);
    p.desire = bw::Random::Range(0.0f, 100.0f);
    p.jealousy = bw::Random::Range(0.0f, 100.0f);
    p.likeData.reserve(static_cast<size_t>(n - 1));
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      LikeData l;
      l.pid = j + 1;
      l.like = bw::Random::Range(0.0f, 100.0f);
      l.sex = j % 2 ? NpcData::Sex::FEMALE : NpcData::Sex::MALE;
      l.relation = static_cast<LikeData::Relation>(bw::Random::Range(0, 3));
      p.likeData.push_back(l);
    }
  }
  return persons;
}

struct Folder {
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "bw-bench-XXXXXX").string();
    path = ::mkdtemp(t.data());
    bw::Platform::SetDataDir(path);
    SaveData::Discard();
  }
  ~Folder() {
    SaveData::Discard();
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// The population's save: the list into the store, then the file (flushed to the disk).
void BM_Save(benchmark::State& state) {
  Folder folder;
  auto persons = Population(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SaveData::SetList(NpcData::SAVE_DATA_NAME, persons);
    SaveData::Save();
  }
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(SaveData::Savedatabase().FullPath())) / 1e6;
}
BENCHMARK(BM_Save)->Arg(52)->Arg(520)->Unit(benchmark::kMillisecond);

// Only the conversion of the records to JSON text (no file).
void BM_SetList(benchmark::State& state) {
  Folder folder;
  auto persons = Population(static_cast<int>(state.range(0)));
  for (auto _ : state) SaveData::SetList(NpcData::SAVE_DATA_NAME, persons);
}
BENCHMARK(BM_SetList)->Arg(52)->Arg(520)->Unit(benchmark::kMillisecond);

// Start-up's load: the file read and parsed into the store, then the list read back.
void BM_Load(benchmark::State& state) {
  Folder folder;
  const int n = static_cast<int>(state.range(0));
  SaveData::SetList(NpcData::SAVE_DATA_NAME, Population(n));
  SaveData::Save();
  SaveData::Discard();
  for (auto _ : state) {
    auto persons = SaveData::GetList(NpcData::SAVE_DATA_NAME, std::vector<NpcData>{});
    if (persons.size() != static_cast<size_t>(n)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(persons);
    SaveData::Discard();  // the next round loads the file again
  }
}
BENCHMARK(BM_Load)->Arg(52)->Arg(520)->Unit(benchmark::kMillisecond);

}  // namespace

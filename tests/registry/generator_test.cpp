// Generators: what they store, what they make, and the binding helpers built
// on them.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "registry/builtin/binding.h"
#include "registry_test_support.h"

namespace korvane::regtest {
namespace {

class Sized : public StandIn {
 public:
  explicit Sized(int size = 512, bool stereo = false, unsigned short width = 1)
      : StandIn("sized", "Sized"), size(size), stereo(stereo), width(width) {}
  int size;
  bool stereo;
  unsigned short width;
};

class Throwing : public StandIn {
 public:
  explicit Throwing(unsigned int) : StandIn("throwing", "Throwing") {
    throw std::runtime_error("no");
  }
};

class GeneratorTest : public RegistryTest {};

TEST_F(GeneratorTest, StoresItsArgumentsAndLeavesTheRestToTheDefaults) {
  Generator0<Sized> none;
  Generator1<Sized, int> one(1024);
  Generator2<Sized, int, bool> two(16, true);
  Generator3<Sized, int, bool, unsigned short> three(8, true, 2);

  std::unique_ptr<Sized> a(static_cast<Sized*>(none.create()));
  std::unique_ptr<Sized> b(static_cast<Sized*>(one.create()));
  std::unique_ptr<Sized> c(static_cast<Sized*>(two.create()));
  std::unique_ptr<Sized> d(static_cast<Sized*>(three.create()));
  EXPECT_EQ(a->size, 512);
  EXPECT_EQ(b->size, 1024);
  EXPECT_FALSE(b->stereo);
  EXPECT_TRUE(c->stereo);
  EXPECT_EQ(c->width, 1);
  EXPECT_EQ(d->width, 2);

  // Each call makes a new module; the generator keeps none of them.
  std::unique_ptr<Zimble> again(one.create());
  EXPECT_NE(again.get(), b.get());

  EXPECT_EQ(describeGeneratorArgs(none.arguments()), "none");
  EXPECT_EQ(describeGeneratorArgs(three.arguments()), "int 8, bool true, unsigned short 2");
  EXPECT_EQ(one.className(), "korvane::regtest::(anonymous namespace)::Sized");
  EXPECT_EQ((std::is_same_v<GeneratorOf<Sized, int, bool>, Generator2<Sized, int, bool>>), true);
}

TEST_F(GeneratorTest, ConstructorExceptionsReachTheCaller) {
  Generator1<Throwing, unsigned int> generator(3);
  EXPECT_THROW(generator.create(), std::runtime_error);
}

TEST_F(GeneratorTest, RowMakerBuildsTheRecordedVariant) {
  const GeneratorArgs args{makeGeneratorArg(64), makeGeneratorArg(true)};
  EXPECT_TRUE((detail::argTypesMatch<int, bool>(args)));
  EXPECT_FALSE((detail::argTypesMatch<unsigned int, bool>(args)));
  EXPECT_FALSE((detail::argTypesMatch<int>(args)));
  GeneratorMaker maker =
      detail::makerFromRow<Sized, int, bool>(args, std::index_sequence_for<int, bool>{});
  std::unique_ptr<Generator> generator = maker();
  EXPECT_EQ(generator->arguments(), args);
  std::unique_ptr<Sized> module(static_cast<Sized*>(generator->create()));
  EXPECT_EQ(module->size, 64);
  EXPECT_TRUE(module->stereo);
}

}  // namespace
}  // namespace korvane::regtest

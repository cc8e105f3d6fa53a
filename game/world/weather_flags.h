// What the clock asks of the weather on the same object: is it raining or snowing.
// The weather component implements this next to bw::Component, so the clock finds it
// with GetComponent<WeatherFlags>().
#pragma once

class WeatherFlags {
 public:
  virtual ~WeatherFlags() = default;
  virtual bool IsRaining() const = 0;
  virtual bool IsSnowing() const = 0;
};
